/*
 * Holds a picture as one byte per pixel, row after row, and builds cropping, mirroring and
 * stamping on At and Set. Since those two do the bounds checks, the other methods can work across
 * the edges.
 */
#include "tools/demo_image.h"

#include <algorithm>

namespace zarquex::demo {

TImage::TImage(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, 0) {}

TPixel TImage::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void TImage::Set(int x, int y, TPixel p) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = p;
}

void TImage::Stamp(const TImage& top, int left, int upper) {
  for (int y = 0; y < top.Height(); ++y) {
    for (int x = 0; x < top.Width(); ++x) {
      // Transparent pixels are skipped, so a stamp can cover what is there but not erase it.
      if (const TPixel p = top.At(x, y); p != 0) Set(left + x, upper + y, p);
    }
  }
}

TImage TImage::Cropped(int left, int upper, int width, int height) const {
  // Starts out transparent and stays so wherever the rectangle reaches beyond this image.
  TImage part(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) part.Set(x, y, At(left + x, upper + y));
  }
  return part;
}

TImage TImage::Mirrored() const {
  TImage mirror(width_, height_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) mirror.Set(width_ - 1 - x, y, At(x, y));
  }
  return mirror;
}

bool TImage::IsBlank() const {
  return std::all_of(pixels_.begin(), pixels_.end(), [](TPixel p) { return p == 0; });
}

}  // namespace zarquex::demo
