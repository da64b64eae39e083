// The planes as the console shows them: colour index 0 transparent in any
// palette line, every other index opaque (black too), and the priority bit
// ordering B low, A low, B high, A high.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/byteorder.h"
#include "render/layers.h"
#include "render_fixtures.h"
#include "tests/support/bytes.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One tile row of a name table, every word `word`.
Bytes TileRowOf(std::uint16_t word) {
  Bytes table(2 * kNameTableSide);
  for (int u = 0; u < kNameTableSide; ++u) StoreBE16(&table[2 * std::size_t(u)], word);
  return table;
}

// One band of a single tile row, drawn from the name tables given back to
// front, over cells that hold a value no drawing makes.
std::vector<RgbValue> DrawRow(const Bytes& patterns, const TPalette& palette, const std::vector<Bytes>& tables,
                              std::optional<TPriority> only) {
  std::vector<RgbValue> out(std::size_t{kStripSize} * kTileSize, 0xDEADBEEF);
  std::vector<std::span<const std::uint8_t>> spans(tables.begin(), tables.end());
  EXPECT_TRUE(DrawLayers(patterns, ConsolePalette(palette), spans, only, out, kStripSize, 0, 1));
  return out;
}

// Back to front over the cells: index 0 leaves what lies behind it.
RgbValue Over(RgbValue front, RgbValue back) { return (front >> 24) != 0 ? front : back; }

TEST(Layers, OnePixelOfEachKind) {
  // Pattern 0 is all index 0, pattern n solid index n. Line 0 draws index 1
  // black (an outline colour) and index 0 red, which must never show.
  Bytes patterns;
  for (std::uint8_t n = 0; n < 4; ++n) testing::AppendSolidPattern(patterns, n);
  TPalette palette = testing::DistinctPalette();
  const RgbValue red = MakeRgb(224, 0, 0);
  palette[0] = red;
  palette[1] = 0;
  const RgbValue black = kOpaque, green = palette[2] | kOpaque, blue = palette[3] | kOpaque;
  constexpr std::uint16_t hi = kPriorityBit;

  struct Case {
    const char* what;
    std::uint16_t b, a;
    RgbValue composite, low, high;
  };
  const Case cases[] = {
      {"A-low black outline over B", 2, 1, black, black, kTransparent},
      {"A index 0 with a non-black entry over B", 2, 0, green, green, kTransparent},
      {"B-high over A-low", 2 | hi, 3, green, blue, green},
      {"A-high over B-high", 2 | hi, 3 | hi, blue, kTransparent, blue},
      {"A-high index 0 shows B-high", 2 | hi, 0 | hi, green, kTransparent, green},
      {"A-low over B-low index 0", 0, 3, blue, blue, kTransparent},
      {"all index 0, both low", 0, 0, kTransparent, kTransparent, kTransparent},
      {"all index 0, both high", hi, hi, kTransparent, kTransparent, kTransparent},
      {"all index 0, B high over A low", hi, 0, kTransparent, kTransparent, kTransparent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Bytes> tables = {TileRowOf(c.b), TileRowOf(c.a)};
    const auto composite = DrawRow(patterns, palette, tables, std::nullopt);
    const auto low = DrawRow(patterns, palette, tables, TPriority::Low);
    const auto high = DrawRow(patterns, palette, tables, TPriority::High);
    for (std::size_t i = 0; i < composite.size(); i += 37) {
      ASSERT_EQ(composite[i], c.composite) << "cell " << i;
      ASSERT_EQ(low[i], c.low) << "cell " << i;
      ASSERT_EQ(high[i], c.high) << "cell " << i;
      ASSERT_EQ(Over(high[i], low[i]), composite[i]) << "cell " << i;  // the layers stacked
    }
  }
}

// The colour index of the tile pixel that a word puts at (x, y) of its
// tile, read straight from the pattern bytes.
unsigned IndexAt(const Bytes& patterns, std::uint16_t word, int x, int y) {
  const int c = (word & 0x0800) ? 7 - x : x;
  const int r = (word & 0x1000) ? 7 - y : y;
  const std::size_t at = 32 * std::size_t(word & 0x07FF) + 4 * std::size_t(r) + std::size_t(c) / 2;
  const unsigned byte = at < patterns.size() ? patterns[at] : 0;
  return c % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

// The console's rule for one pixel: the frontmost of A high, B high, A low,
// B low whose pixel has a colour index other than 0, opaque; transparent
// where there is none.
RgbValue Reference(const Bytes& patterns, const TPalette& palette, const Bytes& b, const Bytes& a, int x, int y,
                   std::optional<TPriority> only) {
  const std::size_t position = 2 * (std::size_t(y / 8) * kNameTableSide + std::size_t(x / 8));
  const std::uint16_t words[2] = {ReadBE16(b, position), ReadBE16(a, position)};
  for (const bool high : {true, false}) {
    if (only && (*only == TPriority::High) != high) continue;
    for (const std::uint16_t word : {words[1], words[0]}) {  // A before B
      if (((word & 0x8000) != 0) != high) continue;
      const unsigned index = IndexAt(patterns, word, x % 8, y % 8);
      if (index != 0) return palette[16 * ((word >> 13) & 3) + index] | kOpaque;
    }
  }
  return kTransparent;
}

// Random words (priority and flips included), patterns that end early and
// a palette with black at indices other than 0: every band of a strip
// against the rule, pixel for pixel, for the composite and each layer.
TEST(Layers, RandomStripsFollowTheConsolesRule) {
  const Bytes patterns = testsupport::RandomBytes(300 * 32 + 5, 3);  // words name up to 511
  TPalette palette = ConvertPalette(testsupport::RandomBytes(128, 4));
  for (const std::size_t black : {3u, 17u, 40u}) palette[black] = 0;
  auto randomTable = [](std::uint32_t seed) {
    Bytes table = testsupport::RandomBytes(kNameTableBytes, seed);
    for (std::size_t i = 0; i < table.size(); i += 2) table[i] &= kLayerWordMask >> 8;
    return table;
  };
  const Bytes b = randomTable(5), a = randomTable(6);
  const std::span<const std::uint8_t> tables[] = {b, a};
  const TPalette console = ConsolePalette(palette);

  for (const std::optional<TPriority> only : {std::optional<TPriority>{}, std::optional(TPriority::Low),
                                              std::optional(TPriority::High)}) {
    SCOPED_TRACE(only ? (*only == TPriority::Low ? "low" : "high") : "composite");
    TStripBuffer out;
    out.fill(0xDEADBEEF);
    // In bands of two tile rows, as the map job draws them.
    for (int v = 0; v < kNameTableSide; v += 2) {
      ASSERT_TRUE(DrawLayers(patterns, console, tables, only,
                             std::span(out).subspan(std::size_t(v) * kTileSize * kStripSize), kStripSize, v, v + 2));
    }
    for (int y = 0; y < kStripSize; ++y) {
      for (int x = 0; x < kStripSize; ++x) {
        ASSERT_EQ(out[std::size_t(y) * kStripSize + x], Reference(patterns, palette, b, a, x, y, only))
            << "pixel " << x << ", " << y;
      }
    }
  }
}

// The drawing other views reuse: only cells of index 0 keep what they had,
// in each of the four orientations.
TEST(Layers, DrawTileOverLeavesIndexZeroCells) {
  Bytes patterns;
  testing::AppendAsymmetricPattern(patterns);
  const TPalette palette = ConsolePalette(testing::DistinctPalette());
  for (const int flips : {0x0000, 0x0800, 0x1000, 0x1800}) {
    SCOPED_TRACE(::testing::Message() << "flips " << std::hex << flips);
    const std::uint16_t word = static_cast<std::uint16_t>(0x4000 | flips);  // line 2
    std::vector<RgbValue> cells(kTileSize * 10, 0x12345678);
    DrawTileOverAt(patterns, DecodeNameWord(word), palette, cells.data() + 1, 10);
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < 10; ++x) {
        const RgbValue got = cells[std::size_t(y) * 10 + x];
        if (x == 0 || x == 9) {
          ASSERT_EQ(got, 0x12345678u) << "outside the tile at " << x << ", " << y;
          continue;
        }
        const unsigned index = IndexAt(patterns, word, x - 1, y);
        ASSERT_EQ(got, index == 0 ? 0x12345678u : palette[32 + index]) << "cell " << x - 1 << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace zarquex
