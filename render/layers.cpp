/*
 * Draws name-table tiles in layers with colour index 0 transparent, and reports which colours such
 * a layer uses. BuildLayerNameTable supplies tables whose words keep their priority bit;
 * DrawLayers picks the tiles of each priority from them, drawing the first at a position whole and
 * the later ones through DrawTileOverAt. LayerColoursUsed applies the same priority test to one
 * table without drawing, so a change to the choice of tiles in one belongs in the other too.
 */
#include "render/layers.h"

#include <algorithm>
#include <array>

#include "platform/byteorder.h"

namespace zarquex {

// Entries 0, 16, 32 and so on become kTransparent whatever their colour. A black entry 17 becomes
// 0xFF000000, so it stays distinct from them.
TPalette ConsolePalette(const TPalette& palette) {
  TPalette console{};
  for (std::size_t i = 0; i < console.size(); ++i) console[i] = i % 16 == 0 ? kTransparent : palette[i] | kOpaque;
  return console;
}

namespace {

// Index 0 leaves its cell: a select rather than a branch, so that tiles of
// any shape cost the same.
inline void Over(RgbValue& cell, const RgbValue* line, unsigned index) { cell = index != 0 ? line[index] : cell; }

}  // namespace

void DrawTileOverAt(std::span<const std::uint8_t> patterns, TNameWord word, const TPalette& palette,
                    RgbValue* topLeft, std::ptrdiff_t stride) {
  // The mask keeps the line within 0 to 3, so the entries read are 0 to 63.
  const RgbValue* line = palette.data() + 16 * (word.paletteLine & 3);
  std::array<std::uint8_t, kPatternBytes> bytes{};
  const std::size_t start = kPatternBytes * word.patternNumber;
  // Without this test the unsigned subtraction below would wrap for a pattern past the end. A
  // pattern cut short keeps zeros for its missing bytes, which draw nothing.
  if (start < patterns.size()) {
    std::copy_n(patterns.begin() + static_cast<std::ptrdiff_t>(start),
                std::min(kPatternBytes, patterns.size() - start), bytes.begin());
  }
  const std::uint8_t* b = bytes.data();
  for (int r = 0; r < kTileSize; ++r, b += 4) {
    RgbValue* row = topLeft + (word.verticalFlip ? 7 - r : r) * stride;
    if ((b[0] | b[1] | b[2] | b[3]) == 0) continue;  // a wholly transparent row, common at the edges of art
    for (int k = 0; k < 4; ++k) {
      // Each byte holds two pixels, the left one in the high four bits. Byte 1 fills columns 2 and
      // 3, or 5 and 4 when flipped, so a flip also swaps the pixels within the byte.
      const int left = word.horizontalFlip ? 7 - 2 * k : 2 * k;
      const int right = word.horizontalFlip ? 6 - 2 * k : 2 * k + 1;
      Over(row[left], line, b[k] >> 4);
      Over(row[right], line, b[k] & 0x0Fu);
    }
  }
}

std::vector<std::uint8_t> BuildLayerNameTable(std::span<const std::uint8_t> layout, std::uint16_t strip,
                                              TPlane plane) {
  return BuildNameTable(layout, strip, plane, kLayerWordMask);
}

std::vector<std::uint16_t> LevelLayerWords(std::span<const std::uint8_t> layout, TPlane plane) {
  std::vector<std::uint16_t> words(std::size_t{kLevelTileColumns} * kLevelTileRows);
  // Strip by strip through the pictures' own name tables, so that the
  // words are theirs by construction.
  for (int strip = 0; strip < kStripCount; ++strip) {
    const std::vector<std::uint8_t> table = BuildLayerNameTable(layout, static_cast<std::uint16_t>(strip), plane);
    for (int v = 0; v < kNameTableSide; ++v) {
      for (int u = 0; u < kNameTableSide; ++u) {
        // Strip 1, row 2, column 3 goes to 2 * 2048 + 64 + 3 = 4163, from byte 2 * (2 * 64 + 3) =
        // 262 of the strip's table.
        words[std::size_t(v) * kLevelTileColumns + std::size_t(strip) * kNameTableSide + std::size_t(u)] =
            ReadBE16(table, 2 * (std::size_t(v) * kNameTableSide + std::size_t(u)));
      }
    }
  }
  return words;
}

bool DrawLayers(std::span<const std::uint8_t> patterns, const TPalette& palette,
                std::span<const std::span<const std::uint8_t>> nameTables, std::optional<TPriority> only,
                std::span<RgbValue> out, std::ptrdiff_t stride, int firstTileRow, int endTileRow) {
  firstTileRow = std::clamp(firstTileRow, 0, kNameTableSide);
  // Clamping the end to at least the first row turns a reversed band into an empty one, which
  // succeeds without touching `out`.
  endTileRow = std::clamp(endTileRow, firstTileRow, kNameTableSide);
  const int rows = (endTileRow - firstTileRow) * kTileSize;
  if (rows == 0) return true;
  // The last pixel row needs only kStripSize cells, not a full stride. The stride is tested first,
  // so no negative one reaches the unsigned product.
  if (stride < kStripSize || out.size() < std::size_t(stride) * (rows - 1) + kStripSize) return false;

  constexpr std::size_t rowBytes = 2 * std::size_t{kNameTableSide};
  constexpr TPriority kOrder[] = {TPriority::Low, TPriority::High};
  for (int v = firstTileRow; v < endTileRow; ++v) {
    // The band's first tile row lands at the top of `out`, while `position` still counts from the
    // top of the whole table.
    RgbValue* tileRow = out.data() + (v - firstTileRow) * kTileSize * stride;
    for (int u = 0; u < kNameTableSide; ++u) {
      const std::size_t position = rowBytes * v + 2 * std::size_t(u);
      RgbValue* topLeft = tileRow + u * kTileSize;
      bool covered = false;  // by a tile drawn whole, its index 0 transparent
      // Priority is the outer loop and plane the inner one, which gives B low, A low, B high, A
      // high for tables passed as B, A.
      for (const TPriority priority : kOrder) {
        if (only && *only != priority) continue;
        for (const std::span<const std::uint8_t> table : nameTables) {
          if (position >= table.size()) continue;
          const TNameWord word = DecodeNameWord(ReadBE16(table, position));
          if (word.priority != priority) continue;
          // The backmost tile is drawn whole through the console palette,
          // whose entry 0 of each line is transparent; the rest over it.
          if (covered) {
            DrawTileOverAt(patterns, word, palette, topLeft, stride);
          } else {
            // This overwrites all the tile's cells, so the caller need not clear `out` beforehand.
            DrawTileAt(patterns, word, palette, topLeft, stride);
            covered = true;
          }
        }
      }
      if (!covered) {
        // No tile was drawn here, and `out` may still hold older contents.
        for (int r = 0; r < kTileSize; ++r) std::fill_n(topLeft + r * stride, kTileSize, kTransparent);
      }
    }
  }
  return true;
}

TColoursUsed LayerColoursUsed(std::span<const std::uint8_t> patterns, std::span<const std::uint8_t> nameTable,
                              std::optional<TPriority> only) {
  TPatternIndices indices(patterns);
  TColoursUsed used;
  for (std::size_t position = 0; position < kNameTableBytes; position += 2) {
    if (position >= nameTable.size()) {
      used.Black = true;  // no tile from here on
      break;
    }
    const TNameWord word = DecodeNameWord(ReadBE16(nameTable, position));
    if (only && word.priority != *only) {
      // A tile of the other layer is not drawn, so its cells count as transparent.
      used.Black = true;
      continue;
    }
    const std::uint16_t found = indices(word.patternNumber);
    // Bit i of `found` stands for colour index i: 0x0009 means indices 0 and 3, which sets Black
    // and adds bit 3 to the tile's line.
    used.Black = used.Black || (found & 1u) != 0;
    used.Lines[word.paletteLine & 3] |= static_cast<std::uint16_t>(found & ~1u);
  }
  return used;
}

}  // namespace zarquex
