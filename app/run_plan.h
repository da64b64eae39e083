// What a run that draws is to make, decided from the command line before
// anything is read: the levels, the maps of each, and the other files of
// each level and of the whole run. A single map run and the whole game are
// two plans for the same runner (app/runner.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "output/picture_job.h"
#include "output/saved_file.h"
#include "platform/result.h"
#include "sheets/sheet_files.h"

namespace zarquex {

// How the run speaks and what ends it.
enum class TRunStyle : std::uint8_t {
  // `zarquex ROM LEVEL PLANE`: the progress text of its one map, notes
  // after it; the map's failure, or the level's, is the run's and ends it.
  SingleMap,
  // `zarquex --all ROM`: a line for each file saved (and on a terminal a
  // bar); a file or level that fails is said as it fails and the others
  // are still made; a picture that runs out of memory is tried again,
  // alone, after the others.
  WholeGame,
};

struct TRunPlan {
  TRunStyle Style = TRunStyle::SingleMap;
  std::string RomPath;
  std::vector<std::uint8_t> Levels;  // each once, in the run's order
  // Every map of the run, in the order they are begun; each of a level
  // among Levels.
  std::vector<TMapArguments> Maps;
  TSheetChoice Sheets;  // each level's
  bool Tiled = false;   // each level's Tiled map and tileset
  bool World = false;   // and the world of the saved ones
  bool Page = false;    // the page and each level's data script, after the levels
  TPictureJob Picture;  // every picture's encoding
  bool Quiet = false;   // neither progress text nor saved lines
  // The whole game without --levels: its levels are those the ROM's
  // directory holds, in the order --list gives them, which the runner finds
  // when it opens the ROM and sets with SetWholeGameLevels.
  bool LevelsFromRom = false;
  std::optional<TPriority> Layer;  // the whole game's: the layer of each of its maps, or none
  TOutputPlace Place;
  // Files made at once, each on its own thread: 0 for one per usable
  // processor. Never more than kMaxArmedFiles (platform/interrupts.h).
  unsigned Workers = 1;
};

// The plan of `zarquex ROM LEVEL PLANE`: its map, then the level's sheets,
// Tiled map and page as chosen; the map compressed on every processor.
TRunPlan SingleMapPlan(const TMapArguments& map, const TSheetChoice& sheets, bool tiled, bool page,
                       const TPictureJob& picture, bool quiet);

// The plan of `zarquex --all ROM`: each level's composite, plane A and
// plane B (with `layer`, that layer of each), the longest first, then each
// level's sheets and Tiled map; the world with the Tiled maps; each picture
// compressed on the thread that draws it.
TRunPlan WholeGamePlan(const std::string& romPath, const std::vector<std::uint8_t>& levels,
                       std::optional<TPriority> layer, const TSheetChoice& sheets, bool tiled, bool page,
                       const TPictureJob& picture, bool quiet);

// Sets the levels of a whole-game plan and each one's maps: the
// composites, then planes A, then planes B (the longest first, so that the
// processors finish together), each in the plan's layer.
void SetWholeGameLevels(TRunPlan& plan, const std::vector<std::uint8_t>& levels);

// A list such as "1-8", "3,5,7" or "1-3,7": levels from 0 to 255, each
// once, in the order first named. An option failure for anything else (an
// empty item, a range that runs backwards, a number past 255).
TResult<std::vector<std::uint8_t>> ParseLevelList(const std::string& text);

}  // namespace zarquex
