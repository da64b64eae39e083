// Scanlines of a busy level's plane A, drawn straight from its resources,
// for the encoder tests and the fuzz seeds: 16-bit RGBA with the black key
// (samples of two equal bytes) or one byte per pixel (16 x line + index).
// Link zarquex_demo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/layout.h"
#include "tools/busy_level.h"

namespace zarquex::testing {

inline std::vector<std::uint8_t> BusyMapScanlines(std::uint32_t seed, int width, int height, bool indexed) {
  const demo::TLevelData level = demo::BuildBusyLevel(seed);
  constexpr int kBlockPixels = 8 * kBlockTiles;
  std::vector<std::uint8_t> out;
  for (int y = 0; y < height; ++y) {
    out.push_back(0);
    for (int x = 0; x < width; ++x) {
      const int column = (x / kBlockPixels) % kLevelBlockColumns, row = (y / kBlockPixels) % kPlaneABlockRows;
      const std::size_t block = level.Layout[kPlaneABlockMap + static_cast<std::size_t>(column) * kPlaneABlockRows + row];
      const std::size_t tile = static_cast<std::size_t>((y % kBlockPixels) / 8 * kBlockTiles + (x % kBlockPixels) / 8);
      const std::size_t at = kPlaneADefinitions + block * kBlockDefinitionBytes + 2 * tile;
      const auto word = static_cast<unsigned>((level.Layout[at] << 8 | level.Layout[at + 1]) & 0x39FF);
      const unsigned c = (word & 0x0800) != 0 ? 7 - x % 8 : x % 8, r = (word & 0x1000) != 0 ? 7 - y % 8 : y % 8;
      const std::uint8_t pair = level.Patterns[(word & 0x1FF) * kPatternBytes + 4 * r + c / 2];
      const unsigned entry = 16 * ((word >> 13) & 3) + ((c % 2 == 0 ? pair >> 4 : pair) & 0x0F);
      if (indexed) {
        out.push_back(static_cast<std::uint8_t>(entry));
        continue;
      }
      const unsigned colour = level.Palette[entry];
      const auto red = static_cast<std::uint8_t>((colour & 0x000E) << 4);
      const auto green = static_cast<std::uint8_t>(((colour >> 4) & 0x000E) << 4);
      const auto blue = static_cast<std::uint8_t>(((colour >> 8) & 0x000E) << 4);
      const std::uint8_t alpha = red == 0 && green == 0 && blue == 0 ? 0 : 0xFF;
      for (const std::uint8_t sample : {red, green, blue, alpha}) out.insert(out.end(), {sample, sample});
    }
  }
  return out;
}

}  // namespace zarquex::testing
