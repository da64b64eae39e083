// The demo levels are what a newcomer sees first: they must stay within the
// game's limits and draw a recognisable level in every strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/byteorder.h"
#include "render/strip.h"
#include "render/vdp.h"
#include "tools/demo_level.h"
#include "tools/demo_theme.h"

namespace zarquex {
namespace {

TPalette PaletteOf(const demo::TLevelData& level) {
  std::vector<std::uint8_t> bytes(128);
  for (std::size_t i = 0; i < 64; ++i) StoreBE16(&bytes[2 * i], level.Palette[i]);
  return ConvertPalette(bytes);
}

TEST(DemoLevels, AreDeterministicAndWithinTheGamesLimits) {
  ASSERT_GE(demo::DemoThemes().size(), 3u);
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const demo::TLevelData a = demo::BuildLevel(theme);
    const demo::TLevelData b = demo::BuildLevel(theme);
    EXPECT_EQ(a.Layout, b.Layout);
    EXPECT_EQ(a.Patterns, b.Patterns);
    EXPECT_EQ(a.Palette, b.Palette);
    EXPECT_EQ(a.Layout.size(), 0x7000u);
    EXPECT_LE(a.Patterns.size(), 512u * 32u);  // masked pattern numbers stop at 511
    EXPECT_LE(a.BlockCountA, 256);
    EXPECT_LE(a.BlockCountB, 256);
  }
}

TEST(DemoLevels, EveryStripShowsScenery) {
  auto strip = std::make_unique<TStripBuffer>();
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    SCOPED_TRACE(theme.Name);
    const demo::TLevelData level = demo::BuildLevel(theme);
    const TPalette palette = PaletteOf(level);
    for (std::uint16_t s = 0; s < kStripCount; ++s) {
      // Plane A: ground and open air in every strip.
      RenderStrip(level.Layout, level.Patterns, palette, s, TPlane::A, *strip);
      const auto opaque = std::count_if(strip->begin(), strip->end(), [](RgbValue c) { return c != 0; });
      EXPECT_GT(opaque, 0) << "strip " << s;
      EXPECT_LT(opaque, static_cast<std::ptrdiff_t>(strip->size())) << "strip " << s;

      // Plane B: an opaque sky over its 256 rows, nothing below them.
      RenderStrip(level.Layout, level.Patterns, palette, s, TPlane::B, *strip);
      const auto upper = strip->begin() + kStripSize * 256;
      EXPECT_TRUE(std::all_of(strip->begin(), upper, [](RgbValue c) { return c != 0; })) << "strip " << s;
      EXPECT_TRUE(std::all_of(upper, strip->end(), [](RgbValue c) { return c == 0; })) << "strip " << s;
    }
  }
}

}  // namespace
}  // namespace zarquex
