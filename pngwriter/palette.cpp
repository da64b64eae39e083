/*
 * Keeps colour tables of at most 256 entries and finds the closest entry to a colour by linear
 * search. The two free functions fill a vector and move it into the constructor, which enforces
 * the limit as Resize does, so every entry's index fits in a byte.
 */
#include "pngwriter/palette.h"

#include <algorithm>

namespace zarquex {

TColourPalette::TColourPalette(std::vector<RgbValue> entries) : entries_(std::move(entries)) {
  if (Count() > kMaxEntries) entries_.resize(kMaxEntries);
}

void TColourPalette::Resize(std::int32_t count) {
  // Clamping comes before the cast, since a negative count would turn into a huge size.
  entries_.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxEntries)), RgbValue{0});
}

std::int32_t TColourPalette::NearestIndex(RgbValue colour) const {
  const int red = RedOf(colour), green = GreenOf(colour), blue = BlueOf(colour);
  std::int32_t best = 0;
  // One above the largest possible distance, 195075, so entry 0 is always taken first; the strict
  // comparison below then keeps the earlier of equals.
  int bestDistance = 3 * 255 * 255 + 1;
  for (std::int32_t i = 0; i < Count(); ++i) {
    const RgbValue e = entries_[static_cast<std::size_t>(i)];
    const int dr = RedOf(e) - red, dg = GreenOf(e) - green, db = BlueOf(e) - blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
      if (distance == 0) break;
    }
  }
  return best;
}

TColourPalette HalftonePalette() {
  std::vector<RgbValue> entries = {
      MakeRgb(0, 0, 0),       MakeRgb(255, 255, 255), MakeRgb(128, 0, 0),   MakeRgb(0, 128, 0),
      MakeRgb(128, 128, 0),   MakeRgb(0, 0, 128),     MakeRgb(128, 0, 128), MakeRgb(0, 128, 128),
      MakeRgb(192, 192, 192), MakeRgb(128, 128, 128), MakeRgb(255, 0, 0),   MakeRgb(0, 255, 0),
      MakeRgb(255, 255, 0),   MakeRgb(0, 0, 255),     MakeRgb(255, 0, 255), MakeRgb(0, 255, 255),
  };
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        // Blue runs fastest: the colour lands at index 16 + 36r + 6g + b, so r=1, g=2, b=3 gives
        // (51, 102, 153) at 67.
        entries.push_back(MakeRgb(static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                                  static_cast<std::uint8_t>(51 * b)));
      }
    }
  }
  // Greys between the cube's levels: 8, 18, ..., 238.
  for (int i = 0; i < 24; ++i) {
    const auto level = static_cast<std::uint8_t>(8 + 10 * i);
    entries.push_back(MakeRgb(level, level, level));
  }
  return TColourPalette(std::move(entries));
}

TColourPalette GreyRamp(int bits, const std::array<std::uint8_t, 256>& levelTable) {
  // At least 1 bit keeps the divisor n - 1 above zero.
  bits = std::clamp(bits, 1, 8);
  const int n = 1 << bits;
  std::vector<RgbValue> entries(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Spreads the indexes over 0 to 255: 2 bits read table entries 0, 85, 170 and 255.
    const std::uint8_t level = levelTable[static_cast<std::size_t>(i * 255 / (n - 1))];
    entries[static_cast<std::size_t>(i)] = MakeRgb(level, level, level);
  }
  return TColourPalette(std::move(entries));
}

}  // namespace zarquex
