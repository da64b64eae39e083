// Small levels for the art import's tests: patterns and palettes whose
// every index and colour can be told apart, and the tileset picture drawn
// from them by the rule the writer follows, independently of its code.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "art/rgba_image.h"
#include "render/vdp.h"

namespace zarquex::testsupport {

// 64 console colours, each line's 16 different, and line 1's none of line
// 0's: entry e is red 32 * (e % 8), green 32 * (e / 8 % 8), blue 224 for
// line 1 and 0 for lines 0, 2 and 3 (so entry 0, black, is also black
// opaque at entry 0 of line 0 only).
inline TPalette DistinctConsolePalette() {
  TPalette palette{};
  for (int e = 0; e < kPaletteSize; ++e) {
    palette[std::size_t(e)] = MakeRgb(static_cast<std::uint8_t>(32 * (e % 8)), static_cast<std::uint8_t>(32 * (e / 8 % 8)),
                                      static_cast<std::uint8_t>(e / 16 == 1 ? 224 : 0));
  }
  return palette;
}

// `count` patterns whose pixel (x, y) of pattern n has index (n + x + 3 y) % 16.
inline std::vector<std::uint8_t> CountingPatterns(int count) {
  std::vector<std::uint8_t> bytes(std::size_t(count) * 32);
  for (int n = 0; n < count; ++n) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; x += 2) {
        const int left = (n + x + 3 * y) % 16, right = (n + x + 1 + 3 * y) % 16;
        bytes[std::size_t(32 * n + 4 * y + x / 2)] = static_cast<std::uint8_t>(left << 4 | right);
      }
    }
  }
  return bytes;
}

// The index of pixel (x, y) of pattern n; 0 past the bytes.
inline int PatternIndex(std::span<const std::uint8_t> patterns, int n, int x, int y) {
  const std::size_t at = std::size_t(32 * n + 4 * y + x / 2);
  if (at >= patterns.size()) return 0;
  return x % 2 == 0 ? patterns[at] >> 4 : patterns[at] & 15;
}

// Where pixel (x, y) of pattern n drawn with `line` lies in the tileset.
struct TTilesetPoint {
  int X, Y;
};
inline TTilesetPoint TilesetPoint(int n, int line, int x, int y) {
  const int tile = 512 * line + n;
  return {tile % 32 * 8 + x, tile / 32 * 8 + y};
}

// The 256 x 256 tileset of the 512 patterns: index 0 transparent black,
// other indices opaque in their line's colour.
inline TRgbaImage DrawnTileset(std::span<const std::uint8_t> patterns, const TPalette& palette) {
  TRgbaImage image{256, 256, std::vector<std::uint8_t>(256 * 256 * 4)};
  for (int line = 0; line < 2; ++line) {
    for (int n = 0; n < 512; ++n) {
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          const int index = PatternIndex(patterns, n, x, y);
          const RgbValue colour = index == 0 ? 0 : palette[std::size_t(16 * line + index)];
          const TTilesetPoint at = TilesetPoint(n, line, x, y);
          std::uint8_t* p = &image.Pixels[4 * (std::size_t(at.Y) * 256 + std::size_t(at.X))];
          p[0] = RedOf(colour);
          p[1] = GreenOf(colour);
          p[2] = BlueOf(colour);
          p[3] = index == 0 ? 0 : 255;
        }
      }
    }
  }
  return image;
}

inline void SetPixel(TRgbaImage& image, TTilesetPoint at, RgbValue colour, std::uint8_t alpha = 255) {
  std::uint8_t* p = &image.Pixels[4 * (std::size_t(at.Y) * std::size_t(image.Width) + std::size_t(at.X))];
  p[0] = RedOf(colour);
  p[1] = GreenOf(colour);
  p[2] = BlueOf(colour);
  p[3] = alpha;
}

}  // namespace zarquex::testsupport
