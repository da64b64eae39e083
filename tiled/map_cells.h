// The cells of an edited map as the name-table words that --tiled wrote
// them from: tile id 512 * line + pattern, Tiled's horizontal and vertical
// flips as bits 11 and 12, bit 15 for the _High layers, and word 0 where
// neither of a plane's layers has a tile. Whatever the console cannot show
// is refused, naming the cell as Tiled shows it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tiled/map_findings.h"
#include "tiled/map_reader.h"

namespace zarquex {

// Plane B's block map holds 8 block rows: the map's rows past them are
// not stored, and show word 0.
constexpr int kPlaneBStoredRows = kPlaneBBlockRows * kBlockTiles;  // 32

// Each plane's words, row after row: the word of tile column u and tile row
// v at kTiledMapColumns * v + u. Plane A has kTiledMapRows rows, plane B
// kPlaneBStoredRows.
struct TPlaneWords {
  std::vector<std::uint16_t> A;
  std::vector<std::uint16_t> B;
};

// "cell 1234,10 (x 9872, y 80)": a cell's column and row, and the pixel
// of its top left corner, as Tiled's status bar shows them.
std::string CellPlace(int column, int row);

// The words of `map` (as ParseTiledMap returns it). Refusals go to
// `findings`, one for each cell and cause: a tile in both layers of its
// plane, a rotated tile (Tiled's diagonal flag), a tile id past the
// level's tileset (its 1024 tiles, or fewer where the tileset says so), and on plane B a cell below its stored rows that is not
// word 0. The words of refused cells are 0.
TPlaneWords MapWords(const TTiledMap& map, TMapFindings& findings);

// Warnings for the words' patterns at or past `patternCount`, the level's
// patterns: the pictures draw them blank, the console shows whatever its
// video memory holds there. One for each such pattern, naming the first
// cell that shows it and how many do.
void WarnPatternsPastCount(const TTiledMap& map, const TPlaneWords& words, std::uint32_t patternCount,
                           TMapFindings& findings);

}  // namespace zarquex
