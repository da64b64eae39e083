// Pixel art as the demo painter draws it, before it is cut into tiles.
#pragma once

#include <cstdint>
#include <vector>

#include "format/layout.h"

namespace zarquex::demo {

// 0 is a transparent pixel; any other value is a palette line (bits 4-5) and a
// colour index 1-15 (bits 0-3). Colour index 0 is black in every line of the
// demo palettes, so it is never painted.
using TPixel = std::uint8_t;

constexpr TPixel Ink(int line, int index) { return static_cast<TPixel>(line << 4 | index); }
constexpr int LineOf(TPixel p) { return p >> 4; }
constexpr int IndexOf(TPixel p) { return p & 0x0F; }

constexpr int kTileSize = 8;
constexpr int kBlockSize = kBlockTiles * kTileSize;

class TImage {
 public:
  TImage(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Pixels outside the image read as transparent; writes there are dropped.
  TPixel At(int x, int y) const;
  void Set(int x, int y, TPixel p);
  // Copies the opaque pixels of `top`, its corner at (left, upper).
  void Stamp(const TImage& top, int left, int upper);
  TImage Cropped(int left, int upper, int width, int height) const;
  TImage Mirrored() const;
  bool IsBlank() const;

 private:
  int width_;
  int height_;
  std::vector<TPixel> pixels_;
};

}  // namespace zarquex::demo
