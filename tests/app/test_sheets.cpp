// The level's sheets beside a single map (--tiles, --blocks, --grid,
// --scale), run as a user runs them on a synthetic ROM image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testing::Rgba8;
using testing::TLevel;
using testsupport::DecodePngFile;
using testsupport::NamesIn;
using testsupport::ReadFileBytes;
using testsupport::TDecodedPng;

class Sheets : public testing::TGameRun {};

// A run without sheets sets the baseline; then one run for each picture format must add the
// sheets, and every sheet pixel is compared with what TLevel computes for that place.
TEST_F(Sheets, AddToASingleRunTheLevelsTilesAndBlocksAsTheConsoleShowsThem) {
  const std::string rom = WriteGame({7});
  const TLevel level(7);
  ASSERT_EQ(Run({"-o", Dir("plain").string(), rom, "7", "A"}).Status, 0);
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "palette pictures" : "16-bit pictures");
    const fs::path out = Dir(indexed ? "indexed" : "rgba");
    std::vector<std::string> args = {"--tiles", "--blocks", "-o", out.string(), rom, "7", "A"};
    if (indexed) args.insert(args.begin(), "--indexed");
    const auto r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    // Plane A alone is asked for, so there is one map, yet the block sheets come for both planes.
    // The exact list also fails on any extra file left in the folder.
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"Level_07_BlocksA.png", "Level_07_BlocksB.png",
                                                       "Level_07_PlaneA.png", "Level_07_Tiles.png"}));
    // The baseline was drawn without --indexed, so only the 16-bit run can match it byte for byte;
    // the sheet options must leave the map unchanged.
    if (!indexed) {
      EXPECT_EQ(ReadFileBytes((out / "Level_07_PlaneA.png").string()),
                ReadFileBytes((Dir("plain") / "Level_07_PlaneA.png").string()));
    }
    struct Sheet {
      const char* file;
      int width, height;
      std::function<std::uint32_t(int, int)> pixel;
    };
    const Sheet sheets[] = {
        {"Level_07_Tiles.png", 512, 128, [&](int x, int y) { return level.TileSheetPixel(x, y); }},
        {"Level_07_BlocksA.png", 512, 512, [&](int x, int y) { return level.BlockSheetPixel(true, x, y); }},
        {"Level_07_BlocksB.png", 512, 512, [&](int x, int y) { return level.BlockSheetPixel(false, x, y); }},
    };
    for (const Sheet& sheet : sheets) {
      const TDecodedPng png = DecodePngFile((out / sheet.file).string());
      ASSERT_EQ(png.Width, std::uint32_t(sheet.width)) << sheet.file;
      ASSERT_EQ(png.Height, std::uint32_t(sheet.height)) << sheet.file;
      const std::vector<std::uint32_t> pixels = Rgba8((out / sheet.file).string());
      int wrong = 0;
      // Kept apart from the pixel comparison, which would still pass if TLevel and the program
      // both made black transparent.
      bool opaqueBlack = false;
      for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
          const std::uint32_t got = pixels[std::size_t(y) * std::size_t(sheet.width) + std::size_t(x)];
          opaqueBlack = opaqueBlack || got == 0xFF000000u;
          // The count rises only on a mismatch, and just the first four are reported: a wholly
          // wrong block sheet would otherwise print 262144 failures.
          if (got != sheet.pixel(x, y) && ++wrong < 5)
            ADD_FAILURE() << sheet.file << " (" << x << ", " << y << "): " << std::hex << got << ", want " << sheet.pixel(x, y);
        }
      }
      EXPECT_TRUE(opaqueBlack) << sheet.file << ": colour 5, black, is opaque on a sheet";
    }
  }
}

TEST_F(Sheets, ScaleEnlargesEachPixelAndTheGridAddsALineBetweenBlocks) {
  const std::string rom = WriteGame({7});
  const TLevel level(7);
  const fs::path out = Dir("out");
  const auto r = Run({"--tiles", "--blocks", "--grid", "--scale", "3", "-o", out.string(), rom, "7", "B"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TDecodedPng tiles = DecodePngFile((out / "Level_07_Tiles.png").string());
  // 512 x 128 enlarged three times, with no pixels added for lines.
  EXPECT_EQ(tiles.Width, 1536u);  // the grid marks blocks only
  EXPECT_EQ(tiles.Height, 384u);
  const std::vector<std::uint32_t> pixels = Rgba8((out / "Level_07_BlocksB.png").string());
  // Sixteen blocks of 32 * 3 = 96 pixels and the 15 lines between them make 1551; there is no line
  // around the outside.
  const int side = 16 * 96 + 15;
  // Must stop the test on failure, since the lookup below does not check its bounds.
  ASSERT_EQ(pixels.size(), std::size_t(side) * side);
  auto at = [&](int x, int y) { return pixels[std::size_t(y) * side + std::size_t(x)]; };
  // Block 0x12 (column 2, row 1) begins after two blocks and two lines
  // across and one of each down; its number covers its top left corner.
  const int left = 2 * 97, top = 97;
  // Column 193 is the line left of the block and row 96 the one above it; both must have one
  // colour.
  EXPECT_EQ(at(left - 1, top + 50), at(left + 200, top - 1)) << "grid lines";
  EXPECT_EQ(at(left - 1, top + 50) >> 24, 0xFFu);
  // Starting at 30 skips the number. Dividing by 3 maps each 3 x 3 square back to one unscaled
  // pixel: x = 30 gives 64 + 10 = 74, x = 95 gives 95, the block's last column.
  for (int y = 30; y < 96; ++y)
    for (int x = 30; x < 96; ++x)
      ASSERT_EQ(at(left + x, top + y), level.BlockSheetPixel(false, 2 * 32 + x / 3, 32 + y / 3)) << x << ", " << y;
}

}  // namespace
}  // namespace zarquex
