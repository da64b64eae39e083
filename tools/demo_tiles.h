// Cuts painted blocks into 8x8 tiles and shares them: the pattern resource and
// the block definitions of a level.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "tools/demo_image.h"

namespace zarquex::demo {

constexpr int kMaxPatterns = 512;  // the renderer keeps pattern numbers 0-511 only
constexpr int kMaxBlocks = 256;

// How the name-table words of a block are written beyond pattern, line and flips.
struct TWordStyle {
  bool Priority = false;    // bit 15: foreground art as the game would mark it
  bool AliasLines = false;  // lines 2/3 instead of 0/1; the renderer folds them back to 0/1
  auto operator<=>(const TWordStyle&) const = default;
};

class TTileSheet {
 public:
  TTileSheet();  // pattern 0 is the blank tile

  // The name-table word that draws the 8x8 tile of `image` at (left, upper):
  // an existing pattern when the tile equals it or one of its flips, else a
  // new one. Throws when the tile mixes palette lines or the sheet is full.
  std::uint16_t Place(const TImage& image, int left, int upper, TWordStyle style);

  int Count() const { return static_cast<int>(patterns_.size()); }
  // 32 bytes per pattern, 4 bits per pixel, left pixel in the high nibble.
  std::vector<std::uint8_t> Bytes() const;

 private:
  using TPatternBytes = std::array<std::uint8_t, 32>;
  std::vector<TPatternBytes> patterns_;
  std::map<TPatternBytes, std::uint16_t> numbers_;
};

class TBlockSet {
 public:
  explicit TBlockSet(TTileSheet& sheet);  // block 0 is the blank block

  // The block number of a 32x32 image; identical blocks share a number.
  // Bit 4 * row + column of `highTiles` gives that tile the priority bit
  // whatever `style` says.
  std::uint8_t Add(const TImage& block, TWordStyle style, std::uint16_t highTiles = 0);

  int Count() const { return static_cast<int>(definitions_.size()); }
  // 256 definitions of 16 big-endian words, unused ones zero.
  std::vector<std::uint8_t> Bytes() const;

 private:
  using TDefinition = std::array<std::uint16_t, 16>;
  TTileSheet& sheet_;
  std::vector<TDefinition> definitions_;
  std::map<TDefinition, std::uint8_t> numbers_;
};

}  // namespace zarquex::demo
