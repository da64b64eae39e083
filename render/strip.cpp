/*
 * Turns a level plane's layout into pixels in two stages: block numbers and block definitions
 * become a 64 x 64 table of name words, and the table's words then become tiles. BuildNameTable
 * does the first stage and the DrawPlane overloads the second, while RenderStrip chains them for a
 * whole strip. The remaining code answers questions about colour from the same table without
 * drawing, so its walk and its treatment of short tables have to agree with DrawPlane's.
 */
#include "render/strip.h"

#include <algorithm>

#include "platform/byteorder.h"

namespace zarquex {

// The block map is stored column after column, so the row is the fastest-moving part of the
// offset: in plane A, with 16 rows, column 3 and row 2 give byte 16 * 3 + 2 = 50 of the map.
std::uint8_t BlockAt(std::span<const std::uint8_t> layout, TPlane plane, int column, int row) {
  const std::size_t blockMap = plane == TPlane::A ? kPlaneABlockMap : kPlaneBBlockMap;
  return ByteAt(layout, blockMap + std::size_t(PlaneBlockRows(plane)) * std::size_t(column) + std::size_t(row));
}

std::vector<std::uint8_t> BuildNameTable(std::span<const std::uint8_t> layout, std::uint16_t strip, TPlane plane,
                                         std::uint16_t mask) {
  const bool planeA = plane == TPlane::A;
  const int blockRows = planeA ? kPlaneABlockRows : kPlaneBBlockRows;
  const std::size_t definitions = planeA ? kPlaneADefinitions : kPlaneBDefinitions;
  const std::size_t stripBytes = std::size_t(blockRows) * kStripBlockColumns;
  // Because the map runs by columns, a strip's blocks are contiguous and strips follow one
  // another: 16 columns of 16 rows make 256 bytes a strip in plane A, and 128 in plane B.
  const std::size_t blockMap = (planeA ? kPlaneABlockMap : kPlaneBBlockMap) + stripBytes * strip;
  constexpr std::size_t rowBytes = 2 * std::size_t{kNameTableSide};
  constexpr std::size_t blockRowBytes = 2 * std::size_t{kBlockTiles};

  // The zero fill matters for plane B, whose loop below reaches only tile rows 0-31; the words of
  // the other rows keep this value.
  std::vector<std::uint8_t> table(kNameTableBytes, 0);
  for (int bx = 0; bx < kStripBlockColumns; ++bx) {
    for (int by = 0; by < blockRows; ++by) {
      const std::uint8_t block = ByteAt(layout, blockMap + std::size_t(blockRows) * bx + by);
      const std::size_t definition = definitions + kBlockDefinitionBytes * block;
      for (int r = 0; r < kBlockTiles; ++r) {
        const std::size_t source = definition + blockRowBytes * r;
        // A block covers 4 x 4 words of the table. For bx = 1, by = 2, r = 3 the target is 128 *
        // (4 * 2 + 3) + 8 * 1 = byte 1416.
        std::uint8_t* target = table.data() + rowBytes * (kBlockTiles * by + r) + blockRowBytes * bx;
        for (int w = 0; w < kBlockTiles; ++w) {
          const std::uint16_t word = ReadBE16(layout, source + 2 * w) & mask;
          StoreBE16(target + 2 * w, word);
        }
      }
    }
  }
  return table;
}

void DrawPlane(std::span<const std::uint8_t> patterns, const TPalette& palette,
               std::span<const std::uint8_t> nameTable, TStripBuffer& out, int firstTileRow, int endTileRow) {
  // The clamp has to come before the subspan below, whose offset is computed from firstTileRow. At
  // the limit of 64 the offset equals the buffer's size, which still gives a valid, empty span.
  firstTileRow = std::clamp(firstTileRow, 0, kNameTableSide);
  endTileRow = std::clamp(endTileRow, firstTileRow, kNameTableSide);
  // A strip always holds its own band.
  static_cast<void>(DrawPlane(patterns, palette, nameTable,
                              std::span(out).subspan(std::size_t(firstTileRow) * kTileSize * kStripSize), kStripSize,
                              firstTileRow, endTileRow));
}

bool DrawPlane(std::span<const std::uint8_t> patterns, const TPalette& palette,
               std::span<const std::uint8_t> nameTable, std::span<RgbValue> out, std::ptrdiff_t stride,
               int firstTileRow, int endTileRow) {
  firstTileRow = std::clamp(firstTileRow, 0, kNameTableSide);
  // Clamping against firstTileRow turns a reversed band into an empty one, which succeeds without
  // touching `out`.
  endTileRow = std::clamp(endTileRow, firstTileRow, kNameTableSide);
  const int rows = (endTileRow - firstTileRow) * kTileSize;
  if (rows == 0) return true;
  // The last row needs only its own 512 cells, not a full stride, so a strip at the right edge of
  // a wider picture fits: one tile row at stride 1024 needs 1024 * 7 + 512 = 7680 cells. The
  // stride test comes first, so a negative stride never reaches the unsigned product.
  if (stride < kStripSize || out.size() < std::size_t(stride) * (rows - 1) + kStripSize) return false;
  // Tiles are drawn straight into the picture; only a short table leaves
  // cells that no tile covers, and those must be black.
  if (nameTable.size() < kNameTableBytes) {
    for (int y = 0; y < rows; ++y) std::fill_n(out.begin() + y * stride, kStripSize, RgbValue{0});
  }

  constexpr std::size_t rowBytes = 2 * std::size_t{kNameTableSide};
  for (int v = firstTileRow; v < endTileRow; ++v) {
    std::size_t position = rowBytes * v;
    // The table is addressed by the strip's tile row but the picture by the row within the band,
    // as `out` begins at the band's first row.
    RgbValue* tileRow = out.data() + (v - firstTileRow) * kTileSize * stride;
    for (int tx = 0; tx < kStripSize; tx += kTileSize, position += 2) {
      // Positions only grow, so no later tile has a word either; the cells left over were
      // blackened above.
      if (position >= nameTable.size()) return true;
      DrawTileAt(patterns, DecodeNameWord(ReadBE16(nameTable, position)), palette, tileRow + tx, stride);
    }
  }
  return true;
}

// Works out a pattern's set on the first request and keeps it. The kNotYet mark is bit 16, outside
// the 16 index bits, so no finished set can be mistaken for it; it is cleared before the bits are
// gathered.
std::uint16_t TPatternIndices::operator()(std::uint16_t patternNumber) {
  std::uint32_t& found = found_[patternNumber & 0x7FFu];
  if (found == kNotYet) {
    found = 0;
    for (std::size_t k = 0; k < kPatternBytes; ++k) {
      const std::uint8_t b = ByteAt(patterns_, kPatternBytes * (patternNumber & 0x7FFu) + k);
      // Each byte holds two pixels: 0x3A sets bits 3 and 10.
      found |= (1u << (b >> 4)) | (1u << (b & 0x0F));
    }
  }
  return static_cast<std::uint16_t>(found);
}

TColoursUsed ColoursUsed(std::span<const std::uint8_t> patterns, std::span<const std::uint8_t> nameTable) {
  TPatternIndices indices(patterns);
  TColoursUsed used;
  // The same walk as DrawPlane's, which stops at the first word past the
  // end of a short table and leaves the cells from there on black.
  for (std::size_t position = 0; position < kNameTableBytes; position += 2) {
    if (position >= nameTable.size()) {
      used.Black = true;
      break;
    }
    const TNameWord word = DecodeNameWord(ReadBE16(nameTable, position));
    // Flips are ignored because they move pixels without changing which indices occur.
    used.Lines[word.paletteLine & 3] |= indices(word.patternNumber);
  }
  return used;
}

// The palette is read only here, so a later change to it is not noticed; the patterns are kept as
// a span and must outlive the checker.
TColourCheck::TColourCheck(std::span<const std::uint8_t> patterns, const TPalette& palette) : indices_(patterns) {
  for (std::size_t line = 0; line < colouredIndices_.size(); ++line) {
    for (std::size_t n = 0; n < 16; ++n) {
      // Index 0 is treated like the others: it counts as coloured if its palette entry is not
      // black.
      if (palette[16 * line + n] != 0) colouredIndices_[line] |= static_cast<std::uint16_t>(1u << n);
    }
  }
}

bool TColourCheck::DrawsColour(std::span<const std::uint8_t> nameTable, int firstTileRow, int endTileRow) {
  firstTileRow = std::clamp(firstTileRow, 0, kNameTableSide);
  endTileRow = std::clamp(endTileRow, firstTileRow, kNameTableSide);
  constexpr std::size_t rowBytes = 2 * std::size_t{kNameTableSide};
  // Words past a short table's end are left out, since their cells are black; a band wholly beyond
  // it gives false.
  const std::size_t end = std::min(rowBytes * endTileRow, nameTable.size());
  for (std::size_t position = rowBytes * firstTileRow; position < end; position += 2) {
    const TNameWord word = DecodeNameWord(ReadBE16(nameTable, position));
    // A shared bit means some pixel of the tile has a colour: indices 0 and 5 (0x0021) on a line
    // where only colour 5 is not black (0x0020) match.
    if ((indices_(word.patternNumber) & colouredIndices_[word.paletteLine & 3]) != 0) return true;
  }
  return false;
}

void RenderStrip(std::span<const std::uint8_t> layout, std::span<const std::uint8_t> patterns,
                 const TPalette& palette, std::uint16_t strip, TPlane plane, TStripBuffer& out) {
  const std::vector<std::uint8_t> nameTable = BuildNameTable(layout, strip, plane);
  DrawPlane(patterns, palette, nameTable, out);
}

}  // namespace zarquex
