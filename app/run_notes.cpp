#include "app/run_notes.h"

#include <algorithm>
#include <string_view>

#include "platform/quoted.h"
#include "platform/text.h"

namespace zarquex {

namespace {

// An optional sign and one digit or more, nothing else.
bool IsWholeNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string HexText(std::uint32_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return text;
}

}  // namespace

std::string SwappedArgumentsHint(const std::vector<std::string>& operands) {
  if (operands.size() != 3 || !IsWholeNumber(operands[2]) || IsWholeNumber(operands[1])) return "";
  // Quoted as a whole, so that the one line holds whatever the ROM path holds.
  return "did you mean " + Quoted("zarquex " + operands[0] + " " + operands[2] + " " + operands[1]) +
         "? (the level comes before the plane)";
}

std::string EmptyLevelNote(std::uint8_t level, const std::string& romPath, const TLevelData& data,
                           const TPalette& palette, bool consoleRules) {
  const std::uint8_t index = LevelIndex(level);
  const std::string named = "level " + IntToStrPadded(level, 1);
  if (data.Layout.empty() && data.Patterns.empty()) {
    // Every cell is then colour 0 of the first palette line.
    return named + " has no map data in " + Quoted(romPath) + " (directory records " +
           IntToStrPadded(PatternRecord(index), 1) + " and " + IntToStrPadded(LayoutRecord(index), 1) +
           " are empty); " + (consoleRules || palette[0] == 0 ? "the picture is blank" : "the picture is one plain colour");
  }
  if (!consoleRules && std::all_of(palette.begin(), palette.end(), [](RgbValue c) { return c == 0; })) {
    return named + " has no colours in " + Quoted(romPath) + " (its palette at 0x" + HexText(PaletteOffset(index)) +
           " is all black); the picture is blank";
  }
  return "";
}

std::string BlankPictureNote(std::uint8_t level, const std::string& romPath, TMapPlanes planes) {
  const char* drawn = planes == TMapPlanes::A ? "plane A" : planes == TMapPlanes::B ? "plane B" : "planes A and B";
  return "level " + IntToStrPadded(level, 1) + " of " + Quoted(romPath) + " has nothing to draw on " + drawn +
         "; the picture is blank";
}

}  // namespace zarquex
