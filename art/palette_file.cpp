/*
 * Writes a level's palette as GIMP palette text and reads an edited copy back. The reader takes
 * one line at a time: the first must be the magic, header lines count until a colour has been
 * found, and after that each line that is neither blank nor a comment must give a colour. Colours
 * gather in a list beside the file lines they came from. A faulty line is refused through the
 * caller's callback and passed over, so one run can report several. The caller's palette is
 * written only at the end, when nothing was refused, so a failed read leaves it as it was.
 */
#include "art/palette_file.h"

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/quoted.h"
#include "platform/text.h"

namespace zarquex {

namespace {

constexpr std::string_view kMagic = "GIMP Palette";

// The line feed is missing because the reader has already split on it. The carriage return counts
// as blank, so trimming also removes the first half of a CR LF line end.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A header line as the editors write them: a word, a colon, a value.
bool IsHeaderLine(std::string_view line) {
  // A colour line cannot pass for a header even with a colon in its name: in "224 96 0 a:b" the
  // digits before the colon fail the letter test below.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (const char c : line.substr(0, colon)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ' || c == '-' || c == '_')) return false;
  }
  return true;
}

// The numbers at the start of a colour line (at most `count`), each the
// digits up to a blank; nullopt when the line does not start with `count`
// of them or one has more digits than any component.
std::optional<std::array<unsigned, 4>> LeadingNumbers(std::string_view line, std::size_t count) {
  std::array<unsigned, 4> numbers{};
  for (std::size_t k = 0; k < count; ++k) {
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') {
      // Six digits keep the value at 999999 or less, so the sum cannot overflow. Whether it fits a
      // component is left to the caller's check against 255.
      if (digits == 6) return std::nullopt;
      value = value * 10 + unsigned(line[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    line.remove_prefix(digits);
    if (!line.empty() && !IsBlank(line.front())) return std::nullopt;  // "12a", "1.5", "-3"
    numbers[k] = value;
  }
  return numbers;
}

std::string Where(std::string_view shownName, std::size_t lineNumber) {
  return std::string(shownName) + ":" + std::to_string(lineNumber) + ":";
}

}  // namespace

std::string PaletteFileName(std::uint8_t level) { return "Level_" + IntToStrPadded(level, 2) + "_Palette.gpl"; }

std::string ColourText(RgbValue colour) {
  return std::to_string(RedOf(colour)) + " " + std::to_string(GreenOf(colour)) + " " + std::to_string(BlueOf(colour));
}

std::string PaletteFileText(const TPalette& palette, std::uint8_t level) {
  std::string text = std::string(kMagic) + "\nName: Level " + IntToStrPadded(level, 2) + "\nColumns: 16\n";
  text += "# Colour index 0 of each line is transparent in the tiles.\n";
  for (int entry = 0; entry < kPaletteSize; ++entry) {
    const RgbValue colour = palette[std::size_t(entry)];
    char line[64];
    std::snprintf(line, sizeof line, "%3u %3u %3u\tline %d index %d\n", unsigned{RedOf(colour)},
                  unsigned{GreenOf(colour)}, unsigned{BlueOf(colour)}, entry / 16, entry % 16);
    text += line;
  }
  return text;
}

bool ReadPaletteFile(std::span<const std::uint8_t> bytes, std::string_view shownName, TPalette& colours,
                     const TRefuse& refuse) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Left in place, the mark would be part of the first line and the comparison with the magic
  // would fail.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  bool refused = false;
  // Refusals in this function go through here rather than straight to the callback, so that the
  // flag deciding the result is set with each one.
  const auto refuseLine = [&](std::string line) {
    refused = true;
    refuse(std::move(line));
  };
  std::size_t lineNumber = 0;
  bool magicSeen = false;
  std::size_t channels = 3;
  std::vector<RgbValue> found;
  std::vector<std::size_t> foundOnLine;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    // Each turn removes at least one character, so the loop ends. A line feed at the very end of
    // the file adds no further empty line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    const std::string_view line = Trimmed(raw);
    if (!magicSeen) {
      if (line != kMagic) {
        refuseLine(std::string(shownName) + " is not a GIMP palette: its first line is not " + Quoted(kMagic));
        return false;
      }
      magicSeen = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    // Once a colour has been taken, a line such as "Name: x" is no longer skipped: it falls
    // through and is refused as no colour.
    if (found.empty() && IsHeaderLine(line)) {
      if (line.starts_with("Channels:")) {
        const std::string_view value = Trimmed(line.substr(9));
        if (value == "RGBA") {
          channels = 4;
        } else if (value == "RGB") {
          channels = 3;
        } else {
          refuseLine(Where(shownName, lineNumber) + " channels " + Quoted(value) + " are neither RGB nor RGBA");
        }
      }
      continue;
    }
    // Under RGBA the fourth number is required, so "224 96 0" alone is refused there, but its
    // value is not checked.
    const std::optional<std::array<unsigned, 4>> numbers = LeadingNumbers(line, channels);
    if (!numbers) {
      refuseLine(Where(shownName, lineNumber) + " no colour: " + Quoted(line) + " does not begin with " +
                 (channels == 4 ? "four" : "three") + " whole numbers");
      continue;
    }
    const unsigned r = (*numbers)[0], g = (*numbers)[1], b = (*numbers)[2];  // an alpha after them is skipped
    if (r > 255 || g > 255 || b > 255) {
      refuseLine(Where(shownName, lineNumber) + " " + std::to_string(r) + " " + std::to_string(g) + " " +
                 std::to_string(b) + " has a component past 255");
      continue;
    }
    found.push_back(MakeRgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)));
    foundOnLine.push_back(lineNumber);
  }
  if (!magicSeen) {
    refuseLine(std::string(shownName) + " is not a GIMP palette: it is empty");
    return false;
  }
  // A refused line already accounts for a missing colour, so the count is reported only when
  // nothing else was.
  if (found.size() != std::size_t{kPaletteSize} && !refused) {
    refuseLine(std::string(shownName) + " holds " + std::to_string(found.size()) +
               (found.size() == 1 ? " colour" : " colours") + ", not the level's " + std::to_string(kPaletteSize));
  }
  for (std::size_t entry = 0; entry < found.size() && entry < std::size_t{kPaletteSize}; ++entry) {
    if (IsConsoleColour(found[entry])) continue;
    refuseLine(Where(shownName, foundOnLine[entry]) + " entry " + std::to_string(entry) + " (line " +
               std::to_string(entry / 16) + " index " + std::to_string(entry % 16) + "): " + ColourText(found[entry]) +
               " is not a colour the console can show; the nearest it can show is " +
               ColourText(NearestConsoleColour(found[entry])));
  }
  if (refused) return false;
  // The flag is clear only if the count check passed too, so exactly 64 colours are copied and the
  // palette is filled without running past its end.
  std::copy(found.begin(), found.end(), colours.begin());
  return true;
}

}  // namespace zarquex
