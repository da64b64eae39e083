/*
 * Puts text in single quotes with control characters and, except on Windows, invalid UTF-8 bytes
 * written as escapes. The text is first split into shown characters and only then shortened,
 * counting those, so a cut never splits a UTF-8 sequence or an escape. The split holds offsets
 * into the text, which must therefore outlive it.
 */
#include "platform/quoted.h"

#include <algorithm>
#include <vector>

namespace zarquex {

namespace {

// One character of the text as it is shown: the bytes themselves, or an
// escape.
struct TShown {
  std::size_t Start;   // in the text
  std::size_t Length;  // bytes of the text
  bool Escaped;
};

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

#ifndef _WIN32
// The length of the valid UTF-8 sequence at `at` that is no C1 control
// (U+0080 to U+009F), or 0. Overlong forms and surrogates count as invalid.
std::size_t PrintableUtf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned minimum = 0;
  unsigned code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, minimum = 0xA0;  // U+0080..U+009F are C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  // A sequence that the end of the text cuts off is invalid; this also keeps the loop below within
  // the text.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0u) != 0x80u) return 0;
    // E2 82 AC starts from 0x2, becomes 0x82, then 0x20AC.
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  // The minimum catches overlong forms: E0 80 80 decodes to 0, below 0x800.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}
#endif

std::vector<TShown> ShownCharacters(std::string_view text) {
  std::vector<TShown> shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    bool escaped = IsControl(c);
#ifndef _WIN32
    if (c >= 0x80) {
      length = PrintableUtf8Length(text, at);
      escaped = length == 0;
      // Only the one bad byte is consumed, so decoding resumes at the next, and Append writes a
      // single byte per escape: C2 85 shows as \xc2\x85.
      if (escaped) length = 1;
    }
#endif
    shown.push_back({at, length, escaped});
    at += length;
  }
  return shown;
}

void Append(std::string& out, std::string_view text, const TShown& character) {
  if (!character.Escaped) {
    out.append(text.substr(character.Start, character.Length));
    return;
  }
  const auto c = static_cast<unsigned char>(text[character.Start]);
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

}  // namespace

std::string Quoted(std::string_view text) {
  const std::vector<TShown> shown = ShownCharacters(text);
  std::string out = "'";
  // An escape counts as one character, so the result can have more bytes than kQuotedKeep.
  if (shown.size() <= kQuotedKeep) {
    for (const TShown& character : shown) Append(out, text, character);
  } else {
    const std::size_t head = kQuotedKeep / 2;
    // The tail takes the odd one: a limit of 5 would keep 2 and 3.
    const std::size_t tail = kQuotedKeep - head;
    for (std::size_t i = 0; i < head; ++i) Append(out, text, shown[i]);
    out += kQuotedCut;
    // More than kQuotedKeep characters are present here, so the subtraction cannot wrap and the
    // tail never overlaps the head.
    for (std::size_t i = shown.size() - tail; i < shown.size(); ++i) Append(out, text, shown[i]);
  }
  out += '\'';
  return out;
}

std::string QuotedWhereNeeded(std::string_view text) {
  const std::vector<TShown> shown = ShownCharacters(text);
  // Text without escapes comes back whole, whatever its length, and empty text stays empty; only
  // the quoted form is shortened.
  if (std::none_of(shown.begin(), shown.end(), [](const TShown& character) { return character.Escaped; })) {
    return std::string(text);
  }
  return Quoted(text);
}

}  // namespace zarquex
