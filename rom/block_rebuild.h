// Edited name-table words back into a level's layout resource: a plane's
// block map and block definitions rebuilt from the words of every cell.
//
// The words come as the Tiled map shows them (kShownWordBits), as the
// map reader gives them (tiled/map_cells.h): pattern 0-511 in bits 0-8, the
// horizontal and vertical flips in bits 11 and 12, palette line 0-1 in bit
// 13 and the priority in bit 15. Bits 9, 10 and 14 of a given word are
// ignored. A cell empty in both of its plane's layers is word 0. Bits the
// maps do not show survive wherever a block stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/layout.h"
#include "platform/result.h"

namespace zarquex {

// A block's place as Tiled shows it, block column and row then the pixel
// of its top left corner: "block 308,2 (x 9856, y 64)".
std::string BlockPlace(int column, int row);

// The tile rows a plane stores: 64 of plane A, 32 of plane B.
constexpr int PlaneTileRows(TPlane plane) {
  return (plane == TPlane::A ? kPlaneABlockRows : kPlaneBBlockRows) * kBlockTiles;
}

// A plane's words as the layout holds them, full 16 bits: kLayoutTileColumns
// x PlaneTileRows(plane), row after row, the word of tile column u and row
// v at kLayoutTileColumns * v + u. Layout bytes past the end of `layout`
// read as 0, as the pictures draw them.
std::vector<std::uint16_t> PlaneWords(std::span<const std::uint8_t> layout, TPlane plane);

// What a rebuild did, for the summary of an import.
struct TPlaneRebuild {
  std::size_t ChangedCells = 0;    // words whose shown bits changed
  std::size_t ChangedBlocks = 0;   // block positions whose words changed
  std::size_t NewDefinitions = 0;  // block numbers given a definition of new words
  std::size_t BlocksUsed = 0;      // distinct block numbers of the plane's map afterwards
};

// The most block positions a refusal names; the rest are counted.
constexpr std::size_t kRefusalPlacesNamed = 5;

// Rebuilds plane `plane` of `layout` from `words` (laid out as PlaneWords
// gives them, compared under kShownWordBits):
//
// - A block position whose 16 words all show as before keeps its block
//   number, so its definition stays whole, hidden bits included.
// - The words of any other position become its block: a definition that
//   shows the same words, if one does, used as it is (the lowest number
//   among those still in use, else among the unused ones); otherwise a
//   definition of its words written into the lowest block number that no
//   position of the plane uses any more. Positions with the same new words
//   share one new number.
// - Nothing else changes: the other plane, unused definitions and every
//   byte past 0x7000 stay. A layout shorter than 0x7000 bytes is first
//   filled up with the zero bytes the pictures read there, and only when
//   something changed; a plane whose words all show as before leaves
//   `layout` exactly as it was.
//
// Fails, leaving `layout` as it was, when `words` does not hold
// kLayoutTileColumns x PlaneTileRows(plane) words, or when the plane would
// need more than 256 blocks: the cause gives the count and the first
// positions whose words need a new number, one per new block, column after
// column.
TResult<TPlaneRebuild> RebuildPlane(std::vector<std::uint8_t>& layout, TPlane plane,
                                    std::span<const std::uint16_t> words);

}  // namespace zarquex
