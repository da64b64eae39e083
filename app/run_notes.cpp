/*
 * Words the remarks a run makes on likely slips in its arguments and on pictures that show
 * nothing. Nothing here prints: each function hands text back, and an empty string or list means
 * there is nothing to say. The slip notes look only at the arguments, and the empty-level notes at
 * the loaded records and palette, so both can be had before drawing. The blank-picture notes test
 * nothing themselves and rely on the caller having found the drawing blank.
 */
#include "app/run_notes.h"

#include <algorithm>
#include <string_view>

#include "platform/quoted.h"
#include "platform/text.h"

namespace zarquex {

namespace {

// Digits come out lowest first, so each goes in at the front: 418 gives 2, then A, then 1, read as
// "1A2". The loop body runs once even for 0, which gives "0" rather than an empty text.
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
  // The count is tested first, since operands[1] and operands[2] exist only when it holds.
  if (operands.size() != 3 || !LooksSwapped(operands[1], operands[2])) return "";
  // Quoted as a whole, so that the one line holds whatever the ROM path holds.
  return "did you mean " + Quoted("zarquex " + operands[0] + " " + operands[2] + " " + operands[1]) +
         "? (the level comes before the plane)";
}

std::vector<std::string> ReadAsNotes(const TMapArguments& map, const std::string& fileName) {
  std::vector<std::string> notes;
  // LevelText is optional, so its presence is tested before it is dereferenced.
  if (map.LevelText && !IsPlainLevel(*map.LevelText)) {
    notes.push_back("level " + Quoted(*map.LevelText) + " is read as " + IntToStrPadded(map.Level, 1));
  }
  if (!map.Plane.Text.empty() && !map.Plane.Named()) {
    notes.push_back("plane " + Quoted(map.Plane.Text) + " is not A, B or AB; drew plane B as " + fileName);
  }
  return notes;
}

namespace {

bool HasNoRecords(const TLevelData& data) { return data.Layout.empty() && data.Patterns.empty(); }
// One colour other than 0, on whichever palette line, makes this false.
bool IsAllBlack(const TPalette& palette) {
  return std::all_of(palette.begin(), palette.end(), [](RgbValue c) { return c == 0; });
}

// Every cell is then colour 0 of the first palette line.
std::string NoRecordsCause(const std::string& levelShown, std::uint8_t level, const std::string& romPath) {
  // The record numbers and the palette offset are all looked up by this index, not by the level
  // number the user typed.
  const std::uint8_t index = LevelIndex(level);
  return levelShown + " has no map data in " + Quoted(romPath) + " (directory records " +
         IntToStrPadded(PatternRecord(index), 1) + " and " + IntToStrPadded(LayoutRecord(index), 1) + " are empty)";
}

std::string NoColoursCause(const std::string& levelShown, std::uint8_t level, const std::string& romPath) {
  return levelShown + " has no colours in " + Quoted(romPath) + " (its palette at 0x" +
         HexText(PaletteOffset(LevelIndex(level))) + " is all black)";
}

}  // namespace

std::string EmptyLevelNote(const std::string& levelShown, std::uint8_t level, const std::string& romPath,
                           const TLevelData& data, const TPalette& palette, bool consoleRules) {
  // Tested before the palette because without records only palette[0] can show: a palette with
  // bright colours elsewhere still gives one plain picture.
  if (HasNoRecords(data)) {
    return NoRecordsCause(levelShown, level, romPath) + "; " +
           (consoleRules || palette[0] == 0 ? "the picture is blank" : "the picture is one plain colour");
  }
  // Left out under the console's rules, where the colour index rather than blackness decides what
  // is transparent.
  if (!consoleRules && IsAllBlack(palette)) {
    return NoColoursCause(levelShown, level, romPath) + "; the picture is blank";
  }
  return "";
}

std::string EmptyLevelNoteForAll(std::uint8_t level, const std::string& romPath, const TLevelData& data,
                                 const TPalette& palette) {
  const std::string named = "level " + IntToStrPadded(level, 1);
  if (HasNoRecords(data)) {
    // No consoleRules comes in here, so with a coloured palette[0] the wording has to cover both
    // outcomes.
    return NoRecordsCause(named, level, romPath) +
           (palette[0] == 0 ? "; its pictures are blank" : "; its pictures are blank or one plain colour");
  }
  if (IsAllBlack(palette)) return NoColoursCause(named, level, romPath) + "; its planes A and B are blank";
  return "";
}

std::string BlankPictureNote(const std::string& levelShown, const std::string& romPath, TMapPlanes planes) {
  // Whatever is neither A nor B is worded as both planes.
  const char* drawn = planes == TMapPlanes::A ? "plane A" : planes == TMapPlanes::B ? "plane B" : "planes A and B";
  return levelShown + " of " + Quoted(romPath) + " has nothing to draw on " + drawn + "; the picture is blank";
}

// At least one flag must be true: with both false the last branch would still name plane B.
// RunPlan tests this before it calls.
std::string BlankPlanesNoteForAll(std::uint8_t level, const std::string& romPath, bool planeA, bool planeB) {
  const char* drawn = planeA && planeB ? "planes A and B; their pictures are blank"
                      : planeA         ? "plane A; its picture is blank"
                                       : "plane B; its picture is blank";
  return "level " + IntToStrPadded(level, 1) + " of " + Quoted(romPath) + " has nothing to draw on " + drawn;
}

}  // namespace zarquex
