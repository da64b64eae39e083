#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "render/strip.h"
#include "tests/render/render_fixtures.h"

namespace zarquex {
namespace {

using testing::AppendAsymmetricPattern;
using testing::AppendSolidPattern;
using testing::AsymmetricIndex;
using testing::DistinctPalette;

std::unique_ptr<TStripBuffer> GarbageStrip() {
  auto strip = std::make_unique<TStripBuffer>();
  strip->fill(0xDEADBEEF);
  return strip;
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& table, int u, int v) {
  const std::size_t at = 2 * std::size_t(64 * v + u);
  return static_cast<std::uint16_t>((table[at] << 8) | table[at + 1]);
}

TPlane PlaneOf(bool planeA) { return planeA ? TPlane::A : TPlane::B; }

// A layout whose every strip is known by construction:
// - the block at strip block column bx, row by of strip s has a number that
//   differs from every other block of that strip and from the same place in
//   other strips;
// - word k (= 4 * row + column) of block b names pattern b & 15 for k = 0,
//   b >> 4 for k = 1 and k otherwise, so each block shows its own number and
//   each tile its place in the block; plane A puts the lower two tile rows on
//   palette line 1, plane B the upper two;
// - every stored word also carries bits 9, 10, 14 and 15, which must go.
// Patterns 0-15 are solid in their own colour index, so tile (u, v) of a strip
// is a solid square whose colour follows from its expected word.
constexpr std::uint16_t kJunkBits = 0xC600;

int BlockAt(bool planeA, int s, int bx, int by) {
  return planeA ? (16 * bx + by + 37 * s) & 255 : (8 * bx + by + 91 * s) & 255;
}

std::uint16_t DefinitionWord(bool planeA, int block, int k) {
  const int pattern = k == 0 ? block & 15 : k == 1 ? block >> 4 : k;
  const int line = planeA ? (k >= 8 ? 1 : 0) : (k < 8 ? 1 : 0);
  const int flips = (k == 5 ? 0x0800 : 0) | (k == 6 ? 0x1000 : 0) | (k == 7 ? 0x1800 : 0);
  return static_cast<std::uint16_t>(line << 13 | flips | pattern);
}

std::vector<std::uint8_t> ConstructedLayout() {
  std::vector<std::uint8_t> layout(0x7000, 0);
  for (int plane = 0; plane < 2; ++plane) {
    const bool planeA = plane == 0;
    const std::size_t definitions = planeA ? 0x0000 : 0x2000;
    for (int b = 0; b < 256; ++b) {
      for (int k = 0; k < 16; ++k) {
        const std::uint16_t word = DefinitionWord(planeA, b, k) | kJunkBits;
        layout[definitions + 32 * b + 2 * k] = static_cast<std::uint8_t>(word >> 8);
        layout[definitions + 32 * b + 2 * k + 1] = static_cast<std::uint8_t>(word);
      }
    }
  }
  // Block maps: one column after the other, each column top to bottom.
  std::size_t at = 0x4000;
  for (int column = 0; column < 512; ++column) {
    for (int by = 0; by < 16; ++by) layout[at++] = static_cast<std::uint8_t>(BlockAt(true, column / 16, column % 16, by));
  }
  for (int column = 0; column < 512; ++column) {
    for (int by = 0; by < 8; ++by) layout[at++] = static_cast<std::uint8_t>(BlockAt(false, column / 16, column % 16, by));
  }
  EXPECT_EQ(at, 0x7000u);
  return layout;
}

std::vector<std::uint8_t> SolidPatterns() {
  std::vector<std::uint8_t> patterns;
  for (int p = 0; p < 16; ++p) AppendSolidPattern(patterns, static_cast<std::uint8_t>(p));
  return patterns;
}

// The word the strip's name table must hold at tile (u, v); `missingFrom` is
// the first strip block column whose block number lies past a cut layout.
std::uint16_t ExpectedWord(bool planeA, int s, int u, int v, int missingFrom = 16) {
  if (!planeA && v >= 32) return 0;
  const int bx = u / 4, by = v / 4;
  const int block = bx >= missingFrom ? 0 : BlockAt(planeA, s, bx, by);
  return DefinitionWord(planeA, block, 4 * (v % 4) + u % 4);
}

void ExpectSolidTiles(const TStripBuffer& strip, const TPalette& palette, bool planeA, int s, int missingFrom = 16) {
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const std::uint16_t word = ExpectedWord(planeA, s, x / 8, y / 8, missingFrom);
      const RgbValue expected = palette[16 * (word >> 13) + (word & 15)];
      ASSERT_EQ(strip[512 * std::size_t(y) + x], expected) << "pixel " << x << "," << y;
    }
  }
}

struct StripCase {
  bool planeA;
  int strip;
};
const StripCase kStrips[] = {{true, 0}, {true, 1}, {true, 31}, {false, 0}, {false, 1}, {false, 31}};

TEST(BuildNameTable, PlacesEachBlocksMaskedWordsAtItsTiles) {
  const auto layout = ConstructedLayout();
  for (const StripCase& c : kStrips) {
    SCOPED_TRACE(::testing::Message() << (c.planeA ? "plane A" : "plane B") << " strip " << c.strip);
    const auto table = BuildNameTable(layout, static_cast<std::uint16_t>(c.strip), PlaneOf(c.planeA));
    ASSERT_EQ(table.size(), 8192u);
    for (int v = 0; v < 64; ++v) {
      for (int u = 0; u < 64; ++u) {
        ASSERT_EQ(WordAt(table, u, v), ExpectedWord(c.planeA, c.strip, u, v)) << "tile " << u << "," << v;
      }
    }
  }
}

TEST(RenderStrip, DrawsTheConstructedLayoutForBothPlanes) {
  const auto layout = ConstructedLayout();
  const auto patterns = SolidPatterns();
  const TPalette palette = DistinctPalette();
  for (const StripCase& c : kStrips) {
    SCOPED_TRACE(::testing::Message() << (c.planeA ? "plane A" : "plane B") << " strip " << c.strip);
    auto strip = GarbageStrip();
    RenderStrip(layout, patterns, palette, static_cast<std::uint16_t>(c.strip), PlaneOf(c.planeA), *strip);
    ExpectSolidTiles(*strip, palette, c.planeA, c.strip);
  }
}

TEST(RenderStrip, BlockNumbersPastTheEndOfTheLayoutAreBlockZero) {
  // Cut strip 31's block map in the middle, after block column 7.
  struct Case {
    bool planeA;
    std::size_t size;
  };
  const auto patterns = SolidPatterns();
  const TPalette palette = DistinctPalette();
  for (const Case& c : {Case{true, 0x5F00 + 8 * 16}, Case{false, 0x6F80 + 8 * 8}}) {
    SCOPED_TRACE(c.planeA ? "plane A" : "plane B");
    auto layout = ConstructedLayout();
    layout.resize(c.size);
    auto strip = GarbageStrip();
    RenderStrip(layout, patterns, palette, 31, PlaneOf(c.planeA), *strip);
    ExpectSolidTiles(*strip, palette, c.planeA, 31, 8);
  }
}

TEST(BuildNameTable, DefinitionWordsPastTheEndOfTheLayoutAreZero) {
  // 15 bytes: the block map is missing (every block is block 0), and block 0
  // of plane A has seven whole words and the high byte of the eighth.
  const std::vector<std::uint8_t> layout(15, 0xFF);
  const auto a = BuildNameTable(layout, 3, TPlane::A);
  const auto b = BuildNameTable(layout, 3, TPlane::B);
  for (int v = 0; v < 64; ++v) {
    for (int u = 0; u < 64; ++u) {
      const int k = 4 * (v % 4) + u % 4;
      const std::uint16_t expected = k < 7 ? 0x39FF : k == 7 ? 0x3900 : 0;
      ASSERT_EQ(WordAt(a, u, v), expected) << "tile " << u << "," << v;
      ASSERT_EQ(WordAt(b, u, v), 0) << "tile " << u << "," << v;
    }
  }
}

TEST(RenderStrip, EmptyResourcesDrawPatternZeroOfLineZeroEverywhere) {
  const TPalette palette = DistinctPalette();
  for (const bool planeA : {true, false}) {
    auto strip = GarbageStrip();
    RenderStrip({}, {}, palette, 0, PlaneOf(planeA), *strip);
    for (RgbValue c : *strip) ASSERT_EQ(c, palette[0]) << (planeA ? "plane A" : "plane B");
  }
}

// Every layout byte 0xFF: every block is block 255 and every word 0xFFFF,
// which is drawn as pattern 511 on palette line 1 with both flips. Plane B's
// lower half shows word 0: pattern 0, line 0, no flips.
TEST(RenderStrip, AllOnesLayoutOnBothPlanes) {
  const std::vector<std::uint8_t> layout(0x7000, 0xFF);
  std::vector<std::uint8_t> patterns;
  AppendAsymmetricPattern(patterns);
  for (int p = 1; p < 511; ++p) AppendSolidPattern(patterns, 7);
  AppendAsymmetricPattern(patterns);
  const TPalette palette = DistinctPalette();

  for (const bool planeA : {true, false}) {
    SCOPED_TRACE(planeA ? "plane A" : "plane B");
    auto strip = GarbageStrip();
    RenderStrip(layout, patterns, palette, 31, PlaneOf(planeA), *strip);
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        const int c8 = x % 8, r8 = y % 8;
        const RgbValue expected = (!planeA && y >= 256) ? palette[AsymmetricIndex(c8, r8)]
                                                        : palette[16 + AsymmetricIndex(7 - c8, 7 - r8)];
        ASSERT_EQ((*strip)[512 * std::size_t(y) + x], expected) << "pixel " << x << "," << y;
      }
    }
  }
}

std::vector<std::uint8_t> NameTable(std::size_t size) { return std::vector<std::uint8_t>(size, 0); }
void PutWord(std::vector<std::uint8_t>& table, int u, int v, std::uint16_t word) {
  table[2 * std::size_t(64 * v + u)] = static_cast<std::uint8_t>(word >> 8);
  table[2 * std::size_t(64 * v + u) + 1] = static_cast<std::uint8_t>(word);
}

TEST(DrawPlane, TilesGoToTheirColumnsAndRowsOfTheStrip) {
  std::vector<std::uint8_t> patterns;
  AppendSolidPattern(patterns, 3);
  AppendAsymmetricPattern(patterns);
  const TPalette palette = DistinctPalette();
  auto table = NameTable(8192);
  PutWord(table, 0, 0, 0x0001);  // pattern 1, line 0
  PutWord(table, 1, 0, 0x6001);  // line 3: words that do not come from a layout keep bit 14
  PutWord(table, 63, 0, 0x4801);  // line 2, horizontal flip
  PutWord(table, 0, 63, 0x3001);  // line 1, vertical flip
  auto strip = GarbageStrip();
  DrawPlane(patterns, palette, table, *strip);

  const TStripBuffer& s = *strip;
  EXPECT_EQ(s[1], palette[AsymmetricIndex(1, 0)]);    // cell (1, 0)
  EXPECT_EQ(s[512], palette[AsymmetricIndex(0, 1)]);  // cell (0, 1)
  EXPECT_EQ(s[8], palette[48 + AsymmetricIndex(0, 0)]);
  EXPECT_EQ(s[512 * 2 + 9], palette[48 + AsymmetricIndex(1, 2)]);
  EXPECT_EQ(s[511], palette[32 + AsymmetricIndex(0, 0)]);
  EXPECT_EQ(s[512 * 3 + 504], palette[32 + AsymmetricIndex(7, 3)]);
  EXPECT_EQ(s[512 * 511], palette[16 + AsymmetricIndex(0, 0)]);
  EXPECT_EQ(s[512 * 504 + 2], palette[16 + AsymmetricIndex(2, 7)]);
  // Every other tile is word 0: solid pattern 0 on line 0.
  EXPECT_EQ(s[16], palette[3]);
  EXPECT_EQ(s[512 * 8], palette[3]);
  EXPECT_EQ(s[512 * 512 - 1], palette[3]);
  int untouched = 0;
  for (RgbValue c : s) untouched += c == 0xDEADBEEF ? 1 : 0;
  EXPECT_EQ(untouched, 0);
}

TEST(DrawPlane, TilesPastTheEndOfAShortNameTableStayBlack) {
  std::vector<std::uint8_t> patterns;
  AppendSolidPattern(patterns, 5);
  const TPalette palette = DistinctPalette();
  // Two whole tile rows, three tiles of the third, and the high byte of a fourth.
  auto table = NameTable(2 * (2 * 64 + 3) + 1);
  table.back() = 0x20;  // 0x2000 once the missing byte reads as 0: line 1
  auto strip = GarbageStrip();
  DrawPlane(patterns, palette, table, *strip);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const int tile = 64 * (y / 8) + x / 8;
      const RgbValue expected = tile < 131 ? palette[5] : tile == 131 ? palette[16 + 5] : 0u;
      ASSERT_EQ((*strip)[512 * std::size_t(y) + x], expected) << "pixel " << x << "," << y;
    }
  }
}

// The colours found without drawing are exactly the ones DrawPlane draws:
// random tables over patterns of few colours each (so that which patterns
// and lines are used matters), a resource that ends inside the patterns
// used, and tables short by an even and an odd number of bytes.
TEST(ColoursUsed, AreTheColoursDrawPlaneDraws) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> patterns;
  for (int p = 0; p < 64; ++p) {
    // Two indices a pattern, chosen at random, never 0: that one only comes
    // from bytes past the end of the resource.
    const auto a = static_cast<std::uint8_t>(1 + random() % 15), b = static_cast<std::uint8_t>(1 + random() % 15);
    for (int k = 0; k < 32; ++k) patterns.push_back(static_cast<std::uint8_t>((a << 4) | (k % 3 == 0 ? b : a)));
  }
  const TPalette palette = DistinctPalette();
  struct Case {
    const char* Name;
    std::size_t Patterns, Table;
  } cases[] = {
      {"whole", patterns.size(), kNameTableBytes},
      {"patterns end inside pattern 40", 40 * 32 + 7, kNameTableBytes},
      {"table short by a word", patterns.size(), kNameTableBytes - 2},
      {"table short by a byte", patterns.size(), kNameTableBytes - 1},
      {"half a table", patterns.size(), 4001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> table(c.Table);
    // Patterns 0-63 and a few past the resource, on all four lines, any flips.
    for (std::size_t k = 0; k + 1 < table.size(); k += 2) {
      const auto word = static_cast<std::uint16_t>((random() % 70) | (random() % 8) << 11 | (random() % 4) << 13);
      table[k] = static_cast<std::uint8_t>(word >> 8);
      table[k + 1] = static_cast<std::uint8_t>(word);
    }
    const std::span<const std::uint8_t> resource(patterns.data(), c.Patterns);
    auto strip = GarbageStrip();
    DrawPlane(resource, palette, table, *strip);
    std::set<RgbValue> drawn(strip->begin(), strip->end());

    const TColoursUsed used = ColoursUsed(resource, table);
    std::set<RgbValue> found;
    if (used.Black) found.insert(0);
    for (int l = 0; l < 4; ++l) {
      for (int n = 0; n < 16; ++n) {
        if ((used.Lines[std::size_t(l)] >> n) & 1) found.insert(palette[std::size_t(16 * l + n)]);
      }
    }
    EXPECT_EQ(found, drawn);
  }
}

// Whether a band draws any colour but black, told without drawing, agrees
// with the drawing: a palette black but for one entry, so that only that
// line's patterns holding that index show, placed in a few tiles of
// otherwise black tables; a resource that ends inside a pattern (its
// missing bytes are index 0); short tables.
TEST(TColourCheck, TellsWhetherABandDrawsAnyColourAsDrawPlaneDoes) {
  std::mt19937 random(23);
  std::vector<std::uint8_t> patterns;
  for (int p = 0; p < 32; ++p) {
    const auto a = static_cast<std::uint8_t>(random() % 16), b = static_cast<std::uint8_t>(random() % 16);
    for (int k = 0; k < 32; ++k) patterns.push_back(static_cast<std::uint8_t>((a << 4) | (k % 5 == 0 ? b : a)));
  }
  struct Case {
    const char* Name;
    std::size_t ColouredEntry;  // the palette's one colour; 64: none
    std::size_t Patterns, Table;
  } cases[] = {
      {"an index of line 2", 16 * 2 + 7, patterns.size(), kNameTableBytes},
      {"index 0 of line 0, from past the resource's end", 0, 20 * 32 + 9, kNameTableBytes},
      {"an index of line 3, short table", 16 * 3 + 4, patterns.size(), 3001},
      {"all black", 64, patterns.size(), kNameTableBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TPalette palette{};
    if (c.ColouredEntry < palette.size()) palette[c.ColouredEntry] = MakeRgb(32, 0, 0);
    const std::span<const std::uint8_t> resource(patterns.data(), c.Patterns);
    for (int trial = 0; trial < 20; ++trial) {
      // Mostly pattern 31 (one index on line 1, which stays black), and a
      // handful of random tiles.
      std::vector<std::uint8_t> table(c.Table);
      for (std::size_t k = 0; k + 1 < table.size(); k += 2) table[k + 1] = 31;
      for (std::size_t k = 0; k + 1 < table.size(); k += 2) table[k] = 0x20;
      for (int n = 0; n < 3; ++n) {
        const std::size_t at = 2 * (random() % (table.size() / 2));
        const auto word = static_cast<std::uint16_t>((random() % 36) | (random() % 8) << 11 | (random() % 4) << 13);
        table[at] = static_cast<std::uint8_t>(word >> 8);
        table[at + 1] = static_cast<std::uint8_t>(word);
      }
      auto strip = GarbageStrip();
      DrawPlane(resource, palette, table, *strip);
      TColourCheck check(resource, palette);
      for (int band = 0; band < 32; ++band) {
        const auto first = strip->begin() + 512 * 16 * band;
        const bool drawn = std::any_of(first, first + 512 * 16, [](RgbValue v) { return v != 0; });
        ASSERT_EQ(check.DrawsColour(table, 2 * band, 2 * band + 2), drawn) << "trial " << trial << ", band " << band;
      }
    }
  }
}

// A map is drawn a band of tile rows at a time: a band writes every pixel
// of its rows and nothing else, and the bands together draw the strip that
// DrawPlane draws at once, short name tables included. Drawn straight into
// the strip's columns of a wider picture, a band gives the same pixels and
// leaves the columns beside it alone.
TEST(DrawPlane, BandsOfTileRowsTogetherDrawTheWholeStrip) {
  std::vector<std::uint8_t> patterns;
  for (std::uint8_t i = 0; i < 6; ++i) AppendSolidPattern(patterns, i);
  AppendAsymmetricPattern(patterns);
  const TPalette palette = DistinctPalette();
  std::vector<std::uint8_t> full = NameTable(8192);
  for (int v = 0; v < 64; ++v) {
    for (int u = 0; u < 64; ++u) PutWord(full, u, v, static_cast<std::uint16_t>(((u * 7 + v * 3) % 7) | (u + v) % 4 << 11 | v % 2 << 13));
  }
  struct Band {
    int First, End;
  };
  struct Case {
    const char* Name;
    std::size_t TableBytes;
    std::vector<Band> Bands;  // in the order they are drawn
  } cases[] = {
      {"bands of two tile rows, top to bottom", 8192, {}},
      {"uneven bands in any order, empty and clamped ones", 8192, {{40, 64}, {0, 1}, {5, 5}, {1, 40}, {60, 99}}},
      {"short table: the band it ends in and those after it are black", 2 * (64 * 9 + 10), {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Bands.empty()) {
      for (int v = 0; v < 64; v += 2) c.Bands.push_back({v, v + 2});
    }
    const std::vector<std::uint8_t> table(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.TableBytes));
    auto whole = GarbageStrip();
    DrawPlane(patterns, palette, table, *whole);
    auto banded = GarbageStrip();
    std::vector<bool> drawn(64, false);
    for (const Band& band : c.Bands) {
      DrawPlane(patterns, palette, table, *banded, band.First, band.End);
      const int first = std::clamp(band.First, 0, 64), end = std::clamp(band.End, first, 64);
      constexpr std::ptrdiff_t stride = 3 * 512;
      const int rows = (end - first) * 8, wideRows = std::max(rows, 1);  // an empty band writes nothing
      std::vector<RgbValue> wide(static_cast<std::size_t>(stride) * static_cast<std::size_t>(wideRows), 0xDEADBEEF);
      ASSERT_TRUE(DrawPlane(patterns, palette, table, std::span(wide).subspan(512), stride, band.First, band.End));
      for (int y = 0; y < wideRows; ++y) {
        for (int x = 0; x < stride; ++x) {
          const bool inBand = y < rows && x >= 512 && x < 1024;
          const RgbValue want = inBand ? (*whole)[512 * std::size_t(8 * first + y) + std::size_t(x - 512)] : 0xDEADBEEF;
          ASSERT_EQ(wide[static_cast<std::size_t>(y * stride + x)], want) << "wide pixel " << x << "," << y;
        }
      }
      for (int v = first; v < end; ++v) drawn[static_cast<std::size_t>(v)] = true;
      for (int y = 0; y < 512; ++y) {
        const bool inDrawnRow = drawn[static_cast<std::size_t>(y / 8)];
        for (int x = 0; x < 512; ++x) {
          const std::size_t i = 512 * std::size_t(y) + x;
          ASSERT_EQ((*banded)[i], inDrawnRow ? (*whole)[i] : RgbValue{0xDEADBEEF}) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

// A band that the picture cannot hold is refused whole: not a cell is
// written, neither inside the picture nor past its end.
TEST(DrawPlane, ABandThePictureCannotHoldIsRefusedUntouched) {
  std::vector<std::uint8_t> patterns;
  AppendAsymmetricPattern(patterns);
  const std::vector<std::uint8_t> table = NameTable(8192);
  constexpr std::ptrdiff_t stride = 1024;
  const std::size_t fits = stride * 15 + 512;  // rows 0-15 of a two-tile-row band
  const struct {
    const char* What;
    std::ptrdiff_t Stride;
    std::size_t Cells;
    bool Drawn;
  } cases[] = {
      {"exactly to the band's last cell", stride, fits, true},
      {"one cell short", stride, fits - 1, false},
      {"a stride shorter than a strip row", 511, fits, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    std::vector<RgbValue> picture(c.Cells, 0xDEADBEEF);
    EXPECT_EQ(DrawPlane(patterns, DistinctPalette(), table, picture, c.Stride, 4, 6), c.Drawn);
    const auto untouched = std::count(picture.begin(), picture.end(), RgbValue{0xDEADBEEF});
    if (c.Drawn) {
      EXPECT_LT(untouched, static_cast<std::ptrdiff_t>(picture.size()));
    } else {
      EXPECT_EQ(untouched, static_cast<std::ptrdiff_t>(picture.size()));
    }
  }
}

}  // namespace
}  // namespace zarquex
