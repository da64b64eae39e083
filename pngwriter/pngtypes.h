// The numbers the PNG format gives names to, as the encoder uses them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "deflate/engine.h"

namespace zarquex {

// Colour types of the header chunk. Fields that hold one stay plain bytes,
// as in the file, so that a picture can carry any number it was given.
enum TColourType : std::uint8_t {
  ctGreyscale = 0,
  ctTrueColour = 2,
  ctIndexed = 3,
  ctGreyscaleAlpha = 4,
  ctTrueColourAlpha = 6,
};
constexpr bool HasAlphaChannel(std::uint8_t colourType) {
  return colourType == ctGreyscaleAlpha || colourType == ctTrueColourAlpha;
}

// Filter types of a scanline; a filter set has bit n set when type n may be chosen.
enum TFilterType : std::uint8_t { ftNone = 0, ftSub = 1, ftUp = 2, ftAverage = 3, ftPaeth = 4 };
inline constexpr int kFilterTypes = 5;
constexpr std::uint8_t FilterBit(TFilterType type) { return static_cast<std::uint8_t>(1u << type); }

// The table that leaves every value as it is.
constexpr std::array<std::uint8_t, 256> IdentityTable() {
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::uint8_t>(i);
  return table;
}

}  // namespace zarquex
