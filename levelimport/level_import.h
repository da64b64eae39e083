// A new ROM image from edited Tiled maps: each map's level gets the cells
// the map shows, everything else of the image stays as it was.
//
// The work is in two steps, so that the rebuild can be tried without
// files: ImportMaps makes the new image in memory from maps already read;
// ImportLevels reads the maps and the image from disk, and saves the new
// image whole or not at all, only when nothing was refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tiled/map_findings.h"
#include "tiled/map_reader.h"

namespace zarquex {

// What an import did to one level, for its line on standard output.
struct TLevelChange {
  std::uint8_t Level = 0;
  std::size_t Cells = 0;       // cells whose shown word changed, both planes
  std::size_t NewBlocks = 0;   // block numbers given new words, both planes
  std::size_t BlocksA = 0;     // distinct blocks plane A's map uses afterwards
  std::size_t BlocksB = 0;
  bool LayoutChanged = false;  // the layout resource was packed again
  std::uint32_t OldLayoutBytes = 0;
  std::uint32_t NewLayoutBytes = 0;
  bool Moved = false;          // the new stream went to the end of the image
  std::uint32_t Address = 0;   // where the layout's packed data lies afterwards
};

// "level 7: 60 cells, 14 new blocks (plane A 59 of 256, plane B 96 of
// 256), layout 7,402 -> 7,690 bytes, moved to 0x76086", or "level 7: no
// change".
std::string ChangeLine(const TLevelChange& change);

// `rom` with the levels of `maps` rebuilt. Refusals, warnings and notes go
// to `findings`; after any refusal the image is of no use. Two maps of one
// level are refused.
struct TImportedRom {
  std::vector<std::uint8_t> Rom;
  std::vector<TLevelChange> Levels;  // in the order of the maps
};
TImportedRom ImportMaps(std::span<const TTiledMap> maps, std::vector<std::uint8_t> rom, TMapFindings& findings);

// `zarquex --import MAP ROM OUT`.
struct TImportRun {
  std::vector<std::string> MapPaths;  // maps and worlds, in the order given
  std::string RomPath;
  std::string OutPath;  // may name RomPath
};

// The refusals standard error shows before the count of all of them.
constexpr std::size_t kRefusalsShown = 10;

struct TImportReport {
  TMapFindings Findings;               // notes and warnings; refusals mean OUT was not written
  std::vector<TLevelChange> Levels;    // what changed, once OUT is saved
  std::vector<std::string> SaveNotes;  // the save's own lines (a file system that cannot sync)
};

// Reads the maps and the image and, when nothing is refused, saves the new
// image as OUT, whole or not at all: the old OUT stays intact on any
// failure. A failure's cause is the one line for standard error when the
// image cannot be read or OUT cannot be saved; refusals come back in the
// report, with OUT not written.
TResult<TImportReport> ImportLevels(const TImportRun& run);

}  // namespace zarquex
