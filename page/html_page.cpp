#include "page/html_page.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "output/level_files.h"
#include "rom/resources.h"  // the layout and pattern bytes a map reads

namespace zarquex {

// The page's files as they are kept beside this one, built into the program.
extern const unsigned char kPageTemplate[];
extern const unsigned char kPageStyle[];
extern const unsigned char kPageScript[];

namespace {

std::string_view TextOf(const unsigned char* bytes) { return reinterpret_cast<const char*>(bytes); }

// `text` with its one `mark` replaced by `value`.
std::string Filled(std::string_view text, std::string_view mark, std::string_view value) {
  const std::size_t at = text.find(mark);
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out += value;
  out += text.substr(at + mark.size());
  return out;
}

std::string Base64Of(std::span<const std::uint8_t> bytes, std::size_t limit) {
  return Base64(bytes.data(), std::min(bytes.size(), limit));
}

}  // namespace

std::string Base64(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0u) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0u);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

std::string LevelScriptFileName(std::uint8_t level) { return LevelFileName(level, ".js"); }

std::string LevelScript(std::uint8_t level, const TLevelData& data) {
  // Only what a map can show: the page reads missing bytes as 0, as the
  // drawing does.
  return "zarquexLevel(" + std::to_string(level) + ",\n\"" + Base64Of(data.Palette, data.Palette.size()) +
         "\",\n\"" + Base64Of(data.Patterns, kPatternBytesUsed) + "\",\n\"" +
         Base64Of(data.Layout, kLayoutBytesUsed) + "\");\n";
}

std::string PageText(const std::vector<std::uint8_t>& levels) {
  std::string options;
  for (const std::uint8_t level : levels) {
    options += "      <option value=\"" + std::to_string(level) + "\" data-file=\"" + LevelScriptFileName(level) +
               "\">Level " + std::to_string(level) + "</option>\n";
  }
  if (!options.empty()) options.pop_back();  // the template ends the line
  // The marks are filled in the template's order, so that text like a mark
  // inside the style or the script is never taken for one.
  const std::string_view page = TextOf(kPageTemplate);
  const std::size_t style = page.find("@STYLE@");
  std::string head(page.substr(0, style));
  std::string rest = Filled(page.substr(style + 7), "@LEVEL_OPTIONS@", options);
  const std::size_t script = rest.find("@SCRIPT@");
  std::string text = head;
  std::string_view css = TextOf(kPageStyle);
  std::string_view js = TextOf(kPageScript);
  text += css;
  text += rest.substr(0, script);
  text += js;
  text += rest.substr(script + 8);
  return text;
}

TResult<TSavedPicture> SaveLevelScript(std::uint8_t level, const TLevelData& data, const TOutputPlace& place) {
  return SaveTextFile(LevelScript(level, data), place, LevelScriptFileName(level));
}

TResult<TSavedPicture> SavePage(const std::vector<std::uint8_t>& levels, const TOutputPlace& place) {
  return SaveTextFile(PageText(levels), place, kPageFileName);
}

}  // namespace zarquex
