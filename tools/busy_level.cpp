/*
 * Fills a level with random patterns, block definitions, block maps and colours, or disturbs the
 * block maps of a finished level. Patterns pass through a small array of colour indices before
 * they are packed into bytes, while definitions and maps are written straight into their places in
 * the zeroed layout. The block counts stored with a level bound the later scattering, so they have
 * to match the definitions.
 */
#include "tools/busy_level.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "format/layout.h"
#include "tools/demo_random.h"

namespace zarquex::demo {

namespace {

constexpr int kPatternSide = 8;
constexpr int kBlocksPerPlane = 256;
constexpr int kRandomCellPercent = 15;

using TPatternPixels = std::array<std::uint8_t, kPatternSide * kPatternSide>;  // colour indices, row after row

// The colours are drawn independently, so some may coincide and the pattern then shows fewer than
// `count`. Picking below `count` keeps the unused zero entries of the array out of the picture.
TPatternPixels FewColours(TRandom& random) {
  std::array<std::uint8_t, 4> colours{};
  const int count = random.Between(2, 4);
  for (int c = 0; c < count; ++c) colours[c] = static_cast<std::uint8_t>(random.Below(16));
  TPatternPixels pixels{};
  for (auto& p : pixels) p = colours[static_cast<std::size_t>(random.Below(count))];
  return pixels;
}

TPatternPixels DiagonalGradient(TRandom& random) {
  const int base = random.Below(16), step = random.Between(1, 3);
  const bool rising = random.Chance(50);
  TPatternPixels pixels{};
  for (int y = 0; y < kPatternSide; ++y) {
    for (int x = 0; x < kPatternSide; ++x) {
      // `along` runs from 0 to 14 across the tile. The product is halved after multiplying, so
      // step 1 changes the index on every second diagonal and step 3 by 1 and 2 in turn; base 14
      // with step 2 gives 17 % 16 = 1 at the fourth diagonal.
      const int along = rising ? x + y : x + (kPatternSide - 1 - y);
      pixels[static_cast<std::size_t>(y * kPatternSide + x)] = static_cast<std::uint8_t>((base + along * step / 2) % 16);
    }
  }
  return pixels;
}

TPatternPixels StripesWithMark(TRandom& random) {
  const auto a = static_cast<std::uint8_t>(random.Below(16)), b = static_cast<std::uint8_t>(random.Below(16));
  const int width = random.Between(1, 3);
  const bool vertical = random.Chance(50);
  TPatternPixels pixels{};
  for (int y = 0; y < kPatternSide; ++y) {
    for (int x = 0; x < kPatternSide; ++x) {
      const int across = vertical ? x : y;
      // Width 3 gives three pixels of a, three of b and the last two of a again.
      pixels[static_cast<std::size_t>(y * kPatternSide + x)] = (across / width) % 2 == 0 ? a : b;
    }
  }
  // The right side of the assignment is evaluated first, so the colour is drawn before the
  // position. The mark may happen to match the stripe under it.
  pixels[static_cast<std::size_t>(random.Below(64))] = static_cast<std::uint8_t>(random.Below(16));
  return pixels;
}

TPatternPixels AllIndices(TRandom& random) {
  TPatternPixels pixels{};
  for (auto& p : pixels) p = static_cast<std::uint8_t>(random.Below(16));
  return pixels;
}

// Packs two pixels into a byte, the left one in the high half: indices 3 and 10 become 0x3A. A
// tile of 64 pixels adds 32 bytes. Every index must be below 16, or it would spill into its
// neighbour.
void AppendPattern(const TPatternPixels& pixels, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < pixels.size(); i += 2) out.push_back(static_cast<std::uint8_t>(pixels[i] << 4 | pixels[i + 1]));
}

// Random name-table words: any pattern, flips, palette line 0 or 1 and the
// priority bit.
void RandomDefinitions(TRandom& random, std::uint8_t* definitions) {
  for (int word = 0; word < kBlocksPerPlane * kBlockTiles * kBlockTiles; ++word) {
    // The pattern number stays below 512 and so needs nine bits, which keeps it clear of the flags
    // from 0x0800 up.
    const auto value = static_cast<std::uint16_t>(random.Below(static_cast<int>(kPatternsUsed)) |
                                                  (random.Chance(50) ? 0x0800 : 0) | (random.Chance(50) ? 0x1000 : 0) |
                                                  (random.Chance(50) ? 0x2000 : 0) | (random.Chance(30) ? 0x8000 : 0));
    // Words are stored with the high byte first, whatever the byte order of the host.
    definitions[2 * word] = static_cast<std::uint8_t>(value >> 8);
    definitions[2 * word + 1] = static_cast<std::uint8_t>(value);
  }
}

// A sequence of a few columns of a few blocks, repeated along the level,
// with a share of the cells a random block.
void BusyBlockMap(TRandom& random, int rows, std::uint8_t* map) {
  std::array<std::uint8_t, 24> common{};
  for (auto& block : common) block = static_cast<std::uint8_t>(random.Below(kBlocksPerPlane));
  const int period = random.Between(6, 20);
  std::vector<std::uint8_t> sequence(static_cast<std::size_t>(period * rows));
  for (auto& cell : sequence) cell = common[static_cast<std::size_t>(random.Below(static_cast<int>(common.size())))];
  for (int column = 0; column < kLevelBlockColumns; ++column) {
    for (int row = 0; row < rows; ++row) {
      const std::size_t cell = static_cast<std::size_t>(column) * rows + row;
      // Cells run down each column before moving to the next. With a period of 10, column 23
      // repeats column 3 of the sequence, except where the random block is chosen.
      map[cell] = random.Chance(kRandomCellPercent) ? static_cast<std::uint8_t>(random.Below(kBlocksPerPlane))
                                                    : sequence[static_cast<std::size_t>((column % period) * rows + row)];
    }
  }
}

}  // namespace

TLevelData BuildBusyLevel(std::uint32_t seed) {
  // One generator feeds all the steps in turn, so adding, dropping or moving a draw changes what
  // is made after it.
  TRandom random(seed);
  TLevelData level;
  for (std::uint32_t pattern = 0; pattern < kPatternsUsed; ++pattern) {
    TPatternPixels pixels;
    switch (pattern % 4) {
      case 0: pixels = FewColours(random); break;
      case 1: pixels = DiagonalGradient(random); break;
      case 2: pixels = StripesWithMark(random); break;
      default: pixels = AllIndices(random); break;
    }
    AppendPattern(pixels, level.Patterns);
  }
  level.PatternCount = static_cast<int>(kPatternsUsed);
  // The layout gets its full size before pointers into it are handed out; resizing it between the
  // calls below would leave them dangling.
  level.Layout.assign(kLayoutBytesUsed, 0);
  RandomDefinitions(random, level.Layout.data() + kPlaneADefinitions);
  RandomDefinitions(random, level.Layout.data() + kPlaneBDefinitions);
  BusyBlockMap(random, kPlaneABlockRows, level.Layout.data() + kPlaneABlockMap);
  BusyBlockMap(random, kPlaneBBlockRows, level.Layout.data() + kPlaneBBlockMap);
  level.BlockCountA = level.BlockCountB = kBlocksPerPlane;
  // Black at index 0 of each line, as the game keeps it; any colour elsewhere.
  for (std::size_t i = 0; i < level.Palette.size(); ++i) {
    // The mask keeps three bits in each of the three low hex digits, one digit per colour channel.
    level.Palette[i] = i % 16 == 0 ? 0 : static_cast<std::uint16_t>(random.Next() & 0x0EEE);
  }
  return level;
}

// Works on its own copy of the level with a generator of its own, so the caller's level stays as
// it was.
TLevelData ScatterBlocks(TLevelData level, int percent, std::uint32_t seed) {
  TRandom random(seed);
  auto scatter = [&](std::size_t map, int rows, int blocks) {
    for (std::size_t cell = 0; cell < static_cast<std::size_t>(kLevelBlockColumns) * rows; ++cell) {
      // A block number is drawn just for the cells that are hit, and it may equal the one already
      // there. A block count of 0 is raised to 1, which makes the draw yield block 0.
      if (random.Chance(percent)) level.Layout[map + cell] = static_cast<std::uint8_t>(random.Below(std::max(blocks, 1)));
    }
  };
  scatter(kPlaneABlockMap, kPlaneABlockRows, level.BlockCountA);
  scatter(kPlaneBBlockMap, kPlaneBBlockRows, level.BlockCountB);
  return level;
}

}  // namespace zarquex::demo
