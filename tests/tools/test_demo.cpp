// The demo levels are what a newcomer sees first: they must stay within the
// game's limits, place only blocks and patterns they carry, come back from
// the demo ROM as they were built, and draw a recognisable level in every
// strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "format/layout.h"
#include "platform/byteorder.h"
#include "platform/stream.h"
#include "render/layers.h"
#include "render/strip.h"
#include "render/vdp.h"
#include "rom/block_rebuild.h"
#include "rom/lzhpack.h"
#include "rom/resources.h"
#include "rom/rom_writer.h"
#include "tools/demo_level.h"
#include "tools/demo_theme.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

std::vector<std::uint8_t> PaletteBytes(const demo::TLevelData& level) {
  std::vector<std::uint8_t> bytes(128);
  for (std::size_t i = 0; i < 64; ++i) StoreBE16(&bytes[2 * i], level.Palette[i]);
  return bytes;
}

bool IsBlack(RgbValue c) { return c == 0; }

TEST(DemoLevels, AreDeterministicAndWithinTheGamesLimits) {
  ASSERT_GE(demo::DemoThemes().size(), 3u);
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const demo::TLevelData a = demo::BuildLevel(theme);
    const demo::TLevelData b = demo::BuildLevel(theme);
    EXPECT_EQ(a.Layout, b.Layout);
    EXPECT_EQ(a.Patterns, b.Patterns);
    EXPECT_EQ(a.Palette, b.Palette);
    EXPECT_EQ(a.Layout.size(), kLayoutBytesUsed);
    EXPECT_EQ(a.Patterns.size(), std::size_t(a.PatternCount) * kPatternBytes);
    EXPECT_LE(a.Patterns.size(), kPatternBytesUsed);  // masked pattern numbers stop at 511
    EXPECT_LE(a.BlockCountA, 256);
    EXPECT_LE(a.BlockCountB, 256);
    for (const std::uint16_t colour : a.Palette) EXPECT_EQ(colour & ~0x0EEE, 0) << "not a colour word: " << colour;
  }
}

// A block or pattern placed beyond those the level carries would draw as
// whatever bytes lie there, or black: a hole in the demo map.
TEST(DemoLevels, PlaceOnlyTheBlocksAndPatternsTheyCarry) {
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const demo::TLevelData level = demo::BuildLevel(theme);
    const struct {
      std::size_t Map;
      int Rows;
      int Blocks;
      TPlane Plane;
    } planes[] = {{kPlaneABlockMap, kPlaneABlockRows, level.BlockCountA, TPlane::A},
                  {kPlaneBBlockMap, kPlaneBBlockRows, level.BlockCountB, TPlane::B}};
    for (const auto& plane : planes) {
      const auto map = level.Layout.begin() + static_cast<std::ptrdiff_t>(plane.Map);
      const int highest = *std::max_element(map, map + std::ptrdiff_t{plane.Rows} * kLevelBlockColumns);
      EXPECT_LT(highest, plane.Blocks) << "plane " << (plane.Plane == TPlane::A ? 'A' : 'B');
      for (std::uint16_t s = 0; s < kStripCount; ++s) {
        const std::vector<std::uint8_t> table = BuildNameTable(level.Layout, s, plane.Plane);
        for (std::size_t at = 0; at < table.size(); at += 2) {
          ASSERT_LT(DecodeNameWord(ReadBE16(table, at)).patternNumber, level.PatternCount)
              << "strip " << s << ", word " << at / 2;
        }
      }
    }
  }
}

// Each theme has a level number of its own, so that none overwrites
// another in the ROM, and the levels come back from it as they were built.
TEST(DemoRom, GivesBackEveryLevelAsBuilt) {
  TRomBuilder builder;
  std::set<int> numbers;
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    EXPECT_TRUE(numbers.insert(theme.Level).second) << theme.Name << " shares level " << theme.Level;
    const demo::TLevelData level = demo::BuildLevel(theme);
    builder.SetLevel(static_cast<std::uint8_t>(theme.Level), level.Layout, level.Patterns, level.Palette);
  }
  TMemoryStream rom(builder.Build());
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const demo::TLevelData built = demo::BuildLevel(theme);
    const TResult<TLevelData> loaded = LoadLevel(rom, LevelIndex(static_cast<std::uint8_t>(theme.Level)));
    ASSERT_TRUE(loaded) << loaded.Cause();
    EXPECT_TRUE(loaded->Layout == built.Layout);
    EXPECT_TRUE(loaded->Patterns == built.Patterns);
    EXPECT_TRUE(std::equal(loaded->Palette.begin(), loaded->Palette.end(), PaletteBytes(built).begin()));
  }
}

// The words the write-back takes are the ones the layer pictures and the
// Tiled map show.
static_assert(kShownWordBits == kLayerWordMask);

std::vector<std::uint8_t> DemoRomImage() {
  TRomBuilder builder;
  builder.SetHeaderSums(true);
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    const demo::TLevelData level = demo::BuildLevel(theme);
    builder.SetLevel(static_cast<std::uint8_t>(theme.Level), level.Layout, level.Patterns, level.Palette);
  }
  return builder.Build();
}

std::vector<std::uint16_t> ShownWords(std::span<const std::uint8_t> layout, TPlane plane) {
  std::vector<std::uint16_t> words = PlaneWords(layout, plane);
  for (std::uint16_t& w : words) w &= kShownWordBits;
  return words;
}

// Every level written back as it is, through every write-back step, gives
// the demo ROM again byte for byte.
TEST(DemoRom, WritesBackUnchangedLevelsByteForByte) {
  const std::vector<std::uint8_t> image = DemoRomImage();
  const THeaderState before = ReadHeaderState(image);
  EXPECT_TRUE(before.EndAddressRight);
  EXPECT_TRUE(before.ChecksumRight);
  std::vector<std::uint8_t> rom = image;
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const std::uint8_t index = LevelIndex(static_cast<std::uint8_t>(theme.Level));
    TResult<std::vector<std::uint8_t>> layout = ReadResource(rom, LayoutRecord(index));
    ASSERT_TRUE(layout) << layout.Cause();
    for (const TPlane plane : {TPlane::A, TPlane::B}) {
      const TResult<TPlaneRebuild> rebuilt = RebuildPlane(*layout, plane, ShownWords(*layout, plane));
      ASSERT_TRUE(rebuilt) << rebuilt.Cause();
      EXPECT_EQ(rebuilt->ChangedCells, 0u);
    }
    const TResult<TResourceUpdate> layoutUpdate = ReplaceResource(rom, LayoutRecord(index), *layout);
    ASSERT_TRUE(layoutUpdate) << layoutUpdate.Cause();
    EXPECT_FALSE(layoutUpdate->Changed);

    TResult<std::vector<std::uint8_t>> patterns = ReadResource(rom, PatternRecord(index));
    ASSERT_TRUE(patterns) << patterns.Cause();
    const std::vector<std::uint8_t> same = *patterns;
    const TResult<std::size_t> changedPatterns = UpdatePatterns(*patterns, same);
    ASSERT_TRUE(changedPatterns);
    EXPECT_EQ(*changedPatterns, 0u);
    const TResult<TResourceUpdate> patternUpdate = ReplaceResource(rom, PatternRecord(index), *patterns);
    ASSERT_TRUE(patternUpdate) << patternUpdate.Cause();
    EXPECT_FALSE(patternUpdate->Changed);

    std::array<std::uint16_t, 64> colours{};
    for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = ReadBE16(rom, PaletteOffset(index) + 2 * k);
    const TResult<std::size_t> changedColours = WritePalette(rom, index, colours);
    ASSERT_TRUE(changedColours);
    EXPECT_EQ(*changedColours, 0u);
  }
  UpdateHeader(rom, before);
  EXPECT_TRUE(rom == image);
}

// An edit that outgrows the layout's place: the layout moves to the end,
// draws as edited, the other levels stay, and the header is right again.
TEST(DemoRom, TakesAnEditedLevelBack) {
  const std::vector<std::uint8_t> image = DemoRomImage();
  std::vector<std::uint8_t> rom = image;
  const THeaderState before = ReadHeaderState(rom);
  const demo::TTheme& theme = demo::DemoThemes().front();
  const std::uint8_t index = LevelIndex(static_cast<std::uint8_t>(theme.Level));
  TResult<std::vector<std::uint8_t>> layout = ReadResource(rom, LayoutRecord(index));
  ASSERT_TRUE(layout) << layout.Cause();
  std::vector<std::uint16_t> words = ShownWords(*layout, TPlane::A);
  // Sixty cells, 20 x 3 over five blocks, with every flip, both lines and
  // both priorities.
  constexpr std::uint16_t kFlags[] = {0, 0x0800, 0x1000, 0x2000, 0x8000, 0xB800};
  for (std::uint32_t k = 0; k < 60; ++k) {
    const std::size_t cell = std::size_t(20 + k / 20) * kLayoutTileColumns + 1000 + k % 20;
    words[cell] = static_cast<std::uint16_t>((k * 37) % 512 | kFlags[k % 6]);
  }
  const TResult<TPlaneRebuild> rebuilt = RebuildPlane(*layout, TPlane::A, words);
  ASSERT_TRUE(rebuilt) << rebuilt.Cause();
  EXPECT_GT(rebuilt->NewDefinitions, 0u);
  const TResult<TResourceUpdate> update = ReplaceResource(rom, LayoutRecord(index), *layout);
  ASSERT_TRUE(update) << update.Cause();
  EXPECT_TRUE(update->Moved);
  EXPECT_EQ(update->Address, (image.size() + 1) & ~std::size_t{1});
  UpdateHeader(rom, before);

  const THeaderState after = ReadHeaderState(rom);
  EXPECT_TRUE(after.EndAddressRight);
  EXPECT_TRUE(after.ChecksumRight);
  TResult<std::vector<std::uint8_t>> back = ReadResource(rom, LayoutRecord(index));
  ASSERT_TRUE(back);
  EXPECT_EQ(ShownWords(*back, TPlane::A), words);
  for (const demo::TTheme& other : demo::DemoThemes()) {
    const std::uint8_t otherIndex = LevelIndex(static_cast<std::uint8_t>(other.Level));
    for (const std::uint32_t record : {LayoutRecord(otherIndex), PatternRecord(otherIndex)}) {
      if (record == LayoutRecord(index)) continue;
      EXPECT_EQ(*ReadResource(rom, record), *ReadResource(image, record)) << other.Name << ", record " << record;
    }
  }
}

// The demo ROM is packed by the parse by cost; it never loses to the
// greedy parse the ROM was packed with before.
TEST(DemoRom, PacksNoResourceLargerThanTheGreedyParse) {
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    const demo::TLevelData level = demo::BuildLevel(theme);
    for (const std::vector<std::uint8_t>* resource : {&level.Layout, &level.Patterns}) {
      EXPECT_LE(LzhPack(*resource).size(), LzhPackGreedy(*resource).size())
          << theme.Name << (resource == &level.Layout ? " layout" : " patterns");
    }
  }
}

TEST(DemoLevels, EveryStripShowsScenery) {
  auto strip = std::make_unique<TStripBuffer>();
  constexpr std::ptrdiff_t kBandCells = std::ptrdiff_t{kStripSize} * 64;  // eight tile rows
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const demo::TLevelData level = demo::BuildLevel(theme);
    const TPalette palette = ConvertPalette(PaletteBytes(level));
    std::vector<RgbValue> previous;
    for (std::uint16_t s = 0; s < kStripCount; ++s) {
      // Plane A: open air at the top, ground at the bottom, and a strip of
      // its own, not the one before it again.
      RenderStrip(level.Layout, level.Patterns, palette, s, TPlane::A, *strip);
      EXPECT_TRUE(std::all_of(strip->begin(), strip->begin() + kBandCells, IsBlack)) << "strip " << s;
      const auto ground = kBandCells - std::count_if(strip->end() - kBandCells, strip->end(), IsBlack);
      EXPECT_GE(ground, kBandCells / 3) << "strip " << s;
      EXPECT_FALSE(std::equal(strip->begin(), strip->end(), previous.begin(), previous.end())) << "strip " << s;
      previous.assign(strip->begin(), strip->end());

      // Plane B: an opaque sky over its 256 rows, nothing below them.
      RenderStrip(level.Layout, level.Patterns, palette, s, TPlane::B, *strip);
      const auto upper = strip->begin() + kStripSize * 256;
      EXPECT_TRUE(std::none_of(strip->begin(), upper, IsBlack)) << "strip " << s;
      EXPECT_TRUE(std::all_of(upper, strip->end(), IsBlack)) << "strip " << s;
    }
  }
}

}  // namespace
}  // namespace zarquex
