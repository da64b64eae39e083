// The whole game in one run: every chosen level's planes A, B and the
// composite, and its sheets, drawn side by side on every usable processor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/map_job.h"
#include "app/output_place.h"
#include "platform/result.h"
#include "sheets/sheet_files.h"

namespace zarquex {

struct TAllLevelsRun {
  std::string RomPath;
  std::vector<std::uint8_t> Levels;
  // Each picture's format and engine; its progress text is the run's own
  // and each picture is compressed on one thread.
  TMapJob Job;
  std::optional<TPriority> Priority;  // one layer of each map, as a single run with --priority draws it
  TSheetChoice Sheets;
  bool Tiled = false;  // each level's Tiled map, and a world of them
  bool Quiet = false;
  bool Html = false;  // the page and each level's data script, after the pictures
  TOutputPlace Place;
  // Pictures drawn at once: 0 for one per usable processor. Never more
  // than kMaxArmedFiles (platform/interrupts.h).
  unsigned Workers = 0;
};

// The game's levels: 1 to 8, the eight planets.
std::vector<std::uint8_t> GameLevels();

// A list such as "1-8", "3,5,7" or "1-3,7": levels from 0 to 255, each
// once, in the order first named. A failure for anything else (an empty
// item, a range that runs backwards, a number past 255).
TResult<std::vector<std::uint8_t>> ParseLevelList(const std::string& text);

// Draws and saves every picture of the run: at most run.Workers at a time,
// each compressed on the thread that draws it. Each is
// written whole or not at all, with the bytes a single run writes. A
// picture that fails for lack of memory is drawn again after the others,
// alone, and fails only if it fails then too. Unless
// quiet, one line per picture saved goes to standard output (on a terminal
// followed by a bar with the count and the time elapsed, redrawn in place).
// A level that cannot be read, and a picture that is not saved, say so in
// one line on standard error as they fail, and the others are still drawn;
// the run then ends in FailuresSaid(). A ROM image that cannot be opened is
// the run's failure, its cause the one line for standard error.
TResult<void> DrawAllLevels(const TAllLevelsRun& run);

}  // namespace zarquex
