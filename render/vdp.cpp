/*
 * Decodes palettes and draws 4-bit tile patterns as colours. DrawTileAt is the quick route,
 * writing a whole tile through a pointer and stride; DrawTile hands over to it when the tile lies
 * fully inside the square and otherwise clips cell by cell. Both read patterns cut short by the
 * end of the resource through a zero-padded copy.
 */
#include "render/vdp.h"

#include <algorithm>

#include "platform/byteorder.h"

namespace zarquex {

TPalette ConvertPalette(std::span<const std::uint8_t> paletteBytes) {
  TPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = ColourToRgb(ReadBE16(paletteBytes, 2 * i));
  }
  return palette;
}

namespace {

// The pattern's 32 bytes, zero where the resource ends early.
std::array<std::uint8_t, kPatternBytes> FetchPattern(std::span<const std::uint8_t> patterns,
                                                     std::uint16_t patternNumber) {
  std::array<std::uint8_t, kPatternBytes> bytes{};
  const std::size_t start = kPatternBytes * patternNumber;
  // This test must precede the subtraction, which is unsigned and would wrap. With 40 bytes of
  // patterns, pattern 1 starts at 32 and gets 8 real bytes and 24 zeros.
  if (start < patterns.size()) {
    const std::size_t count = std::min(kPatternBytes, patterns.size() - start);
    std::copy_n(patterns.begin() + static_cast<std::ptrdiff_t>(start), count, bytes.begin());
  }
  return bytes;
}

bool InsidePlane(int v) { return v >= 0 && v < kPlaneSide; }

}  // namespace

namespace {

// The 64 cells of a pattern's 32 bytes, in one of the four orientations.
void DrawPatternBytes(const std::uint8_t* bytes, const RgbValue* line, bool horizontalFlip, bool verticalFlip,
                      RgbValue* topLeft, std::ptrdiff_t stride) {
  for (int r = 0; r < kTileSize; ++r, bytes += 4) {
    // The source is read in order and only the destination row is mirrored.
    RgbValue* row = topLeft + (verticalFlip ? 7 - r : r) * stride;
    if (horizontalFlip) {
      for (int k = 0; k < 4; ++k) {
        // Mirroring also swaps the two pixels within a byte: the first byte's high nibble lands in
        // column 7 and its low nibble in column 6.
        row[7 - 2 * k] = line[bytes[k] >> 4];
        row[6 - 2 * k] = line[bytes[k] & 0x0F];
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        row[2 * k] = line[bytes[k] >> 4];
        row[2 * k + 1] = line[bytes[k] & 0x0F];
      }
    }
  }
}

}  // namespace

// Nothing here checks the destination, so the caller must ensure that all eight rows fit at
// `topLeft`.
void DrawTileAt(std::span<const std::uint8_t> patterns, TNameWord word, const TPalette& palette, RgbValue* topLeft,
                std::ptrdiff_t stride) {
  const RgbValue* line = palette.data() + 16 * (word.paletteLine & 3);
  const std::size_t start = kPatternBytes * word.patternNumber;
  // Reading in place needs all 32 bytes present; a partial pattern takes the copy instead.
  if (start + kPatternBytes <= patterns.size()) {
    // Every tile of a map comes this way: 64 cells a tile, 8.4 million a map.
    DrawPatternBytes(patterns.data() + start, line, word.horizontalFlip, word.verticalFlip, topLeft, stride);
  } else {
    const auto bytes = FetchPattern(patterns, word.patternNumber);
    DrawPatternBytes(bytes.data(), line, word.horizontalFlip, word.verticalFlip, topLeft, stride);
  }
}

void DrawTile(std::span<const std::uint8_t> patterns, std::uint16_t patternNumber, std::uint8_t paletteLine,
              bool horizontalFlip, bool verticalFlip, const TPalette& palette, TPlaneCells cells, int tx,
              int ty) {
  if (tx >= 0 && tx <= kPlaneSide - kTileSize && ty >= 0 && ty <= kPlaneSide - kTileSize) {
    DrawTileAt(patterns, {patternNumber, paletteLine, horizontalFlip, verticalFlip}, palette,
               cells.data() + std::size_t(ty) * kPlaneSide + tx, kPlaneSide);
    return;
  }

  const RgbValue* line = palette.data() + 16 * (paletteLine & 3);
  const auto bytes = FetchPattern(patterns, patternNumber);
  for (int r = 0; r < kTileSize; ++r) {
    // Flips are applied before clipping, so the test sees the final position. With tx = -3,
    // columns 3-7 land at x = 0-4; flipped, columns 4-0 do.
    const int y = verticalFlip ? ty + 7 - r : ty + r;
    if (!InsidePlane(y)) continue;
    RgbValue* row = cells.data() + std::size_t(y) * kPlaneSide;
    for (int c = 0; c < kTileSize; ++c) {
      // Row 2, column 5 is byte 4 * 2 + 2 = 10, nibble 1.
      const std::uint8_t b = bytes[std::size_t(4 * r + c / 2)];
      const std::uint8_t index = GetNibble(b, c & 1);
      const int x = horizontalFlip ? tx + 7 - c : tx + c;
      if (InsidePlane(x)) row[x] = line[index];
    }
  }
}

}  // namespace zarquex
