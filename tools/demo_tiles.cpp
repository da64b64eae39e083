/*
 * Turns painted images into a level's 32-byte tile patterns and its blocks of sixteen name-table
 * words. TBlockSet::Add cuts a block into tiles and passes each to the sheet's Place, which
 * returns a word naming a shared pattern; the sixteen words are then looked up as one key. Both
 * classes keep a vector in number order for output and a map from contents to number for lookup,
 * and the two must grow together.
 */
#include "tools/demo_tiles.h"

#include <stdexcept>

#include "platform/byteorder.h"

namespace zarquex::demo {

namespace {

using TTileIndices = std::array<std::uint8_t, 64>;

TTileIndices Flipped(const TTileIndices& tile, bool horizontal, bool vertical) {
  TTileIndices out{};
  for (int y = 0; y < kTileSize; ++y) {
    for (int x = 0; x < kTileSize; ++x) {
      const int sx = horizontal ? kTileSize - 1 - x : x;
      const int sy = vertical ? kTileSize - 1 - y : y;
      out[y * kTileSize + x] = tile[sy * kTileSize + sx];
    }
  }
  return out;
}

std::array<std::uint8_t, 32> Packed(const TTileIndices& tile) {
  std::array<std::uint8_t, 32> bytes{};
  // Indices must fit in 4 bits: neighbours 3 and 10 become the byte 0x3A, and row y fills bytes 4y
  // to 4y + 3.
  for (int k = 0; k < 32; ++k) bytes[k] = static_cast<std::uint8_t>(tile[2 * k] << 4 | tile[2 * k + 1]);
  return bytes;
}

}  // namespace

TTileSheet::TTileSheet() {
  patterns_.push_back({});
  numbers_.emplace(patterns_.back(), 0);
}

std::uint16_t TTileSheet::Place(const TImage& image, int left, int upper, TWordStyle style) {
  TTileIndices tile{};
  int line = -1;
  for (int y = 0; y < kTileSize; ++y) {
    for (int x = 0; x < kTileSize; ++x) {
      const TPixel p = image.At(left + x, upper + y);
      if (p == 0) continue;
      if (line < 0) line = LineOf(p);
      if (LineOf(p) != line) throw std::logic_error("a demo tile mixes two palette lines");
      tile[y * kTileSize + x] = static_cast<std::uint8_t>(IndexOf(p));
    }
  }
  // Returns before `style` is looked at, so an empty tile is 0 even when priority is asked for; a
  // fully transparent block therefore matches block 0.
  if (line < 0) return 0;  // all transparent: the blank pattern

  for (int flips = 0; flips < 4; ++flips) {
    const bool horizontal = (flips & 1) != 0;
    const bool vertical = (flips & 2) != 0;
    // Flips undo themselves: if the flipped tile is a known pattern, the
    // pattern drawn with the same flips is the tile.
    const auto known = numbers_.find(Packed(Flipped(tile, horizontal, vertical)));
    if (known == numbers_.end()) continue;
    const int lineBits = line + (style.AliasLines ? 2 : 0);
    return static_cast<std::uint16_t>((style.Priority ? 0x8000 : 0) | lineBits << 13 | (vertical ? 0x1000 : 0) |
                                      (horizontal ? 0x0800 : 0) | known->second);
  }
  if (Count() >= kMaxPatterns) throw std::length_error("the demo level needs more than 512 tile patterns");
  const auto number = static_cast<std::uint16_t>(patterns_.size());
  patterns_.push_back(Packed(tile));
  numbers_.emplace(patterns_.back(), number);
  // The pattern just added matches unflipped on the first pass, so this recursion goes one level
  // deep.
  return Place(image, left, upper, style);
}

std::vector<std::uint8_t> TTileSheet::Bytes() const {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(patterns_.size() * 32);
  for (const auto& pattern : patterns_) bytes.insert(bytes.end(), pattern.begin(), pattern.end());
  return bytes;
}

TBlockSet::TBlockSet(TTileSheet& sheet) : sheet_(sheet) {
  definitions_.push_back({});
  numbers_.emplace(definitions_.back(), 0);
}

std::uint8_t TBlockSet::Add(const TImage& block, TWordStyle style, std::uint16_t highTiles) {
  TDefinition definition{};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      TWordStyle tileStyle = style;
      tileStyle.Priority = style.Priority || ((highTiles >> (row * 4 + column)) & 1) != 0;
      definition[row * 4 + column] = sheet_.Place(block, column * kTileSize, row * kTileSize, tileStyle);
    }
  }
  // The key is the words, so the same visible art with other priority bits gets its own number.
  // Looking up before the limit check lets a full set still accept repeats.
  if (const auto known = numbers_.find(definition); known != numbers_.end()) return known->second;
  if (Count() >= kMaxBlocks) throw std::length_error("the demo level needs more than 256 blocks in one plane");
  const auto number = static_cast<std::uint8_t>(definitions_.size());
  definitions_.push_back(definition);
  numbers_.emplace(definition, number);
  return number;
}

std::vector<std::uint8_t> TBlockSet::Bytes() const {
  std::vector<std::uint8_t> bytes(kMaxBlocks * 32, 0);
  for (std::size_t b = 0; b < definitions_.size(); ++b) {
    // Word 3 of block 2 lands at byte 2 * 32 + 3 * 2 = 70.
    for (std::size_t w = 0; w < 16; ++w) StoreBE16(&bytes[b * 32 + w * 2], definitions_[b][w]);
  }
  return bytes;
}

}  // namespace zarquex::demo
