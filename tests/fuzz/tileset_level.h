// The level that fuzz_tileset_png compares pictures with, and whose
// tileset fuzz_make_seeds draws for its seeds: shared so that the seeds
// reach the comparison of every pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/vdp.h"

namespace zarquex::fuzz {

constexpr std::uint32_t kTilesetPatternCount = 400;

inline std::vector<std::uint8_t> TilesetLevelPatterns() {
  std::vector<std::uint8_t> bytes(kTilesetPatternCount * 32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + i / 32);
  return bytes;
}

inline TPalette TilesetLevelPalette() {
  TPalette palette{};
  for (int e = 0; e < kPaletteSize; ++e) palette[std::size_t(e)] = ColourToRgb(static_cast<std::uint16_t>(e * 0x0123));
  return palette;
}

}  // namespace zarquex::fuzz
