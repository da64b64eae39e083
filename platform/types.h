// Small value types shared by every layer.
#pragma once

#include <cstdint>

namespace zarquex {

// A colour as the renderer produces it and the picture stores it:
// red in bits 0-7, green in bits 8-15, blue in bits 16-23. Bits 24-31 are
// zero in the single planes' colours, where the value 0 (black) doubles as
// the transparency key of the map picture; the console's layers carry
// their alpha there instead (kOpaque, render/layers.h).
using RgbValue = std::uint32_t;

constexpr std::uint8_t RedOf(RgbValue c) { return static_cast<std::uint8_t>(c); }
constexpr std::uint8_t GreenOf(RgbValue c) { return static_cast<std::uint8_t>(c >> 8); }
constexpr std::uint8_t BlueOf(RgbValue c) { return static_cast<std::uint8_t>(c >> 16); }
constexpr RgbValue MakeRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return RgbValue{r} | (RgbValue{g} << 8) | (RgbValue{b} << 16);
}

}  // namespace zarquex
