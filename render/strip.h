// One 512 x 512 strip of a level plane: the strip's name table built from the
// layout's blocks, and its drawing with the level's patterns and palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/layout.h"
#include "platform/types.h"
#include "render/vdp.h"

namespace zarquex {

constexpr int kStripSize = kPlaneSide;  // pixels per side of a strip
constexpr int kStripCount = 32;
using TStripBuffer = std::array<RgbValue, kStripSize * kStripSize>;  // element 512*y + x

constexpr int kStripBlockColumns = kLevelBlockColumns / kStripCount;

// A strip's name table: 64 x 64 big-endian words, row after row.
constexpr int kNameTableSide = kStripSize / kTileSize;
constexpr std::size_t kNameTableBytes = 2 * std::size_t{kNameTableSide} * kNameTableSide;

// The block rows of a plane (16 of A, 8 of B) and the block number its
// block map places at block column `column` (0-511) and block row `row`;
// 0 past the end of `layout`.
constexpr int PlaneBlockRows(TPlane plane) { return plane == TPlane::A ? kPlaneABlockRows : kPlaneBBlockRows; }
std::uint8_t BlockAt(std::span<const std::uint8_t> layout, TPlane plane, int column, int row);

// Builds the strip's 64x64 name table (8192 bytes, big-endian words masked
// with `mask`, 0x39FF for the single planes). Plane B is eight blocks high,
// so its tile rows 32-63 stay 0. Layout bytes past the end of `layout` read
// as 0: a missing block number is block 0, missing definition words are 0.
std::vector<std::uint8_t> BuildNameTable(std::span<const std::uint8_t> layout, std::uint16_t strip, TPlane plane,
                                         std::uint16_t mask = kNameWordMask);

// Draws the name table's tiles into `out`, every element of which is written.
// Tiles whose word lies past the end of a short name table stay black.
// Given a band of tile rows [firstTileRow, endTileRow), it draws only
// those, and writes every element of their pixel rows and no other: a map
// is drawn a band across all strips at a time.
void DrawPlane(std::span<const std::uint8_t> patterns, const TPalette& palette,
               std::span<const std::uint8_t> nameTable, TStripBuffer& out, int firstTileRow = 0,
               int endTileRow = kNameTableSide);
// The same band drawn into any picture that holds its rows: `out` starts at
// the cell where the band's top left pixel goes (pixel row 8 * firstTileRow
// of the strip) and each pixel row lies `stride` cells after the one above.
// So a map's band is drawn straight into the strip's columns of a picture
// of the map's width. False, with nothing drawn, when `out` does not reach
// the last cell of the band's last row or `stride` is shorter than a row.
[[nodiscard]] bool DrawPlane(std::span<const std::uint8_t> patterns, const TPalette& palette,
               std::span<const std::uint8_t> nameTable, std::span<RgbValue> out, std::ptrdiff_t stride,
               int firstTileRow, int endTileRow);

// The colours DrawPlane draws for a name table, found without drawing:
// for each palette line, the colour indices of the patterns placed with it
// (bit n of Lines[l]: colour n of line l), and whether cells stay black
// because the table is short. A map's palette picture must know its
// colours before its first row, and this finds them in a fraction of the
// time a drawing takes.
struct TColoursUsed {
  std::array<std::uint16_t, 4> Lines{};
  bool Black = false;
};
TColoursUsed ColoursUsed(std::span<const std::uint8_t> patterns, std::span<const std::uint8_t> nameTable);

// The colour indices of each pattern (bit n: index n occurs), worked out on
// first asking; as the drawing reads them, bytes past the end of the
// resource count as index 0.
class TPatternIndices {
 public:
  explicit TPatternIndices(std::span<const std::uint8_t> patterns) : patterns_(patterns) { found_.fill(kNotYet); }
  std::uint16_t operator()(std::uint16_t patternNumber);

 private:
  static constexpr std::uint32_t kNotYet = 0x10000;
  std::span<const std::uint8_t> patterns_;
  std::array<std::uint32_t, 0x800> found_;
};

// Whether DrawPlane gives any cell a colour other than black, found from
// the name table, the patterns' indices and the palette without drawing.
// It stops at the first tile that does, so on a map with colours it costs
// next to nothing; only a blank map has every tile looked at.
class TColourCheck {
 public:
  TColourCheck(std::span<const std::uint8_t> patterns, const TPalette& palette);
  // For tile rows [firstTileRow, endTileRow) of the name table.
  bool DrawsColour(std::span<const std::uint8_t> nameTable, int firstTileRow, int endTileRow);

 private:
  TPatternIndices indices_;
  std::array<std::uint16_t, 4> colouredIndices_{};  // per palette line: the indices whose colour is not black
};

// Strip `strip` (0-31, block columns 16*strip to 16*strip + 15) of `plane`,
// from a level's unpacked layout and pattern resources.
void RenderStrip(std::span<const std::uint8_t> layout, std::span<const std::uint8_t> patterns,
                 const TPalette& palette, std::uint16_t strip, TPlane plane, TStripBuffer& out);

}  // namespace zarquex
