// A picture as 8-bit red, green, blue and alpha, whatever form its file
// had: what the art import compares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarquex {

struct TRgbaImage {
  int Width = 0;
  int Height = 0;
  // Four bytes a pixel (red, green, blue, alpha), row after row.
  std::vector<std::uint8_t> Pixels;

  const std::uint8_t* At(int x, int y) const {
    return Pixels.data() + 4 * (std::size_t(y) * std::size_t(Width) + std::size_t(x));
  }
};

}  // namespace zarquex
