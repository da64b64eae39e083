/*
 * Turns the choices of the command line into a TRunPlan, without opening the ROM. Both plan makers
 * leave Place and LevelsFromRom at their defaults. The whole-game plan gets its maps from
 * SetWholeGameLevels, which the runner calls again on a copy when the levels come from the ROM.
 * ParseLevelList gives a level list in the form those functions take.
 */
#include "app/run_plan.h"

#include <algorithm>

#include "platform/quoted.h"

namespace zarquex {

TRunPlan SingleMapPlan(const TMapArguments& map, const TSheetChoice& sheets, bool tiled, bool page,
                       const TPictureJob& picture, bool quiet) {
  TRunPlan plan;
  plan.Style = TRunStyle::SingleMap;
  plan.RomPath = map.RomPath;
  plan.Levels = {map.Level};
  plan.Maps = {map};
  plan.Sheets = sheets;
  plan.Tiled = tiled;
  plan.Page = page;
  plan.Picture = picture;
  // Must follow the copy of `picture`, which would overwrite it.
  plan.Picture.CompressionThreads = 0;  // the one map on every processor
  plan.Quiet = quiet;
  plan.Workers = 1;
  return plan;
}

TRunPlan WholeGamePlan(const std::string& romPath, const std::vector<std::uint8_t>& levels,
                       std::optional<TPriority> layer, const TSheetChoice& sheets, bool tiled, bool page,
                       const TPictureJob& picture, bool quiet) {
  TRunPlan plan;
  plan.Style = TRunStyle::WholeGame;
  plan.RomPath = romPath;
  plan.Layer = layer;
  // Needs RomPath and Layer set already, as they are copied into each map.
  SetWholeGameLevels(plan, levels);
  plan.Sheets = sheets;
  plan.Tiled = tiled;
  plan.World = tiled;
  plan.Page = page;
  plan.Picture = picture;
  plan.Picture.CompressionThreads = 1;  // each picture on its worker's thread
  plan.Quiet = quiet;
  plan.Workers = 0;
  return plan;
}

void SetWholeGameLevels(TRunPlan& plan, const std::vector<std::uint8_t>& levels) {
  plan.Levels = levels;
  // Clearing lets a second call replace the maps of the first instead of adding to them.
  plan.Maps.clear();
  // Planes B have the most empty sky; the small sheets come after them all.
  for (const char* text : {"AB", "A", "B"}) {
    // Levels run inside planes: levels 1 and 2 give AB1, AB2, A1, A2, B1, B2.
    for (const std::uint8_t level : levels) {
      plan.Maps.push_back(TMapArguments{plan.RomPath, level, ChoosePlane(text), plan.Layer});
    }
  }
}

// One cursor, `pos`, moves through the text item by item. "2-4,3,1" gives 2, 3, 4, 1: the second 3
// is dropped and the order is kept, not sorted.
TResult<std::vector<std::uint8_t>> ParseLevelList(const std::string& text) {
  std::vector<std::uint8_t> levels;
  auto fail = [&](const std::string& cause) {
    return Failure("the level list " + Quoted(text) + " " + cause +
                       "; it must be levels from 0 to 255 such as 1-8 or 3,5,7",
                   TFailureKind::Option);
  };
  // A number of one to three digits at `pos`, at most 255.
  auto number = [&](std::size_t& pos) -> int {
    // Stopping after three digits keeps `value` at 999 or less, so it cannot overflow. A fourth
    // digit is refused even in "0007", and no digit at all gives -1 too, which catches empty text
    // and empty items.
    const std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 3) {
      value = value * 10 + (text[pos++] - '0');
    }
    if (pos == start || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') || value > 255) return -1;
    return value;
  };
  std::size_t pos = 0;
  while (true) {
    const int first = number(pos);
    if (first < 0) return fail("has an item that is not a level");
    int last = first;
    if (pos < text.size() && text[pos] == '-') {
      ++pos;
      last = number(pos);
      if (last < 0) return fail("has a range that does not end in a level");
      if (last < first) return fail("has a range that runs backwards");
    }
    // Counts in an int: a std::uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int level = first; level <= last; ++level) {
      const auto l = static_cast<std::uint8_t>(level);
      if (std::find(levels.begin(), levels.end(), l) == levels.end()) levels.push_back(l);
    }
    // The end is accepted only straight after an item, so "3," goes round again and fails in
    // `number`.
    if (pos == text.size()) break;
    if (text[pos] != ',') return fail("has an item that is not a level");
    ++pos;
  }
  return levels;
}

}  // namespace zarquex
