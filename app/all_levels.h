// The whole game in one run: every chosen level's planes A, B and the
// composite, and its sheets, drawn side by side on every usable processor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/map_job.h"
#include "app/options.h"
#include "app/output_place.h"
#include "app/sheets.h"
#include "platform/result.h"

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

// Draws and saves every picture of the run: at most one per usable
// processor at a time, each compressed on the thread that draws it. Each is
// written whole or not at all, with the bytes a single run writes. A
// picture that fails for lack of memory is drawn again after the others,
// alone, and fails only if it fails then too. Unless
// quiet, one line per picture saved goes to standard output (on a terminal
// followed by a bar with the count and the time elapsed, redrawn in place).
// A level that cannot be read says so in one line on standard error and
// the others are still drawn. Returns 0 when every picture was saved, else 1.
int DrawAllLevels(const TAllLevelsRun& run);

// `zarquex [OPTIONS] --all ROM`: checks the one argument, the level list and
// the output directory, then draws, `workers` pictures at once (see
// TAllLevelsRun::Workers). Returns the exit status: 2 after the usage text
// and a line saying why, 1 when the directory is unusable or a picture was
// not saved, else 0.
int RunAllLevels(const TOptions& options, const TSheetChoice& sheets, const std::vector<std::string>& operands,
                 unsigned workers = 0);

}  // namespace zarquex
