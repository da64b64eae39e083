// Patterns and palettes whose drawings are known without drawing code.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"
#include "render/vdp.h"

namespace zarquex::testing {

// 64 distinct, non-black colours; entry i is easy to tell from any other.
inline TPalette DistinctPalette() {
  TPalette palette{};
  for (int i = 0; i < kPaletteSize; ++i) {
    palette[i] = MakeRgb(static_cast<std::uint8_t>(4 * i + 1), static_cast<std::uint8_t>(200 - i), 17);
  }
  return palette;
}

// Colour index of pixel (c, r) of the asymmetric pattern: no row or column
// equals its mirror image, so any wrong flip or nibble order shows.
constexpr std::uint8_t AsymmetricIndex(int c, int r) { return static_cast<std::uint8_t>((c + 8 * r) % 16); }

inline void AppendAsymmetricPattern(std::vector<std::uint8_t>& patterns) {
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 4; ++k) {
      patterns.push_back(static_cast<std::uint8_t>((AsymmetricIndex(2 * k, r) << 4) | AsymmetricIndex(2 * k + 1, r)));
    }
  }
}

// A pattern whose 64 pixels all have colour index `index`.
inline void AppendSolidPattern(std::vector<std::uint8_t>& patterns, std::uint8_t index) {
  patterns.insert(patterns.end(), 32, static_cast<std::uint8_t>((index << 4) | index));
}

}  // namespace zarquex::testing
