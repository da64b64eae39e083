// The whole game in one run (--all) and the level's sheets (--tiles,
// --blocks), run as a user runs them on synthetic ROM images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include "app/all_levels.h"
#include "platform/byteorder.h"
#include "platform/types.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testsupport::DecodePngFile;
using testsupport::NamesIn;
using testsupport::ReadFileBytes;
using testsupport::TDecodedPng;

// Colour index of pixel (c, r) of pattern n: patterns differ from each
// other and from their mirror images.
int PatternIndex(int n, int c, int r) { return (c + 8 * r + 3 * n) % 16; }

// Palette words with entry 5 black through bits the hardware ignores: an
// opaque black on the sheets, a transparent one on the maps.
std::array<std::uint16_t, 64> PaletteWords(int salt) {
  std::array<std::uint16_t, 64> words{};
  for (int k = 1; k < 64; ++k) {
    int r = (k + salt) % 8, g = (k / 8 + salt) % 8, b = (k * 3 + salt) % 8;
    if (r == 0 && g == 0 && b == 0) r = 1;
    words[std::size_t(k)] = static_cast<std::uint16_t>(r << 1 | g << 5 | b << 9);
  }
  words[5] = 0xF111;
  return words;
}

RgbValue WordToRgb(std::uint16_t w) {
  return MakeRgb(static_cast<std::uint8_t>(((w >> 1) & 7) * 32), static_cast<std::uint8_t>(((w >> 5) & 7) * 32),
                 static_cast<std::uint8_t>(((w >> 9) & 7) * 32));
}

// A level whose 512 patterns and 2 x 256 block definitions are known by
// construction; the block words vary flips, palette lines and the bits the
// map masks off. The block maps use a few blocks, so the maps compress fast.
struct TLevel {
  std::vector<std::uint8_t> Layout = std::vector<std::uint8_t>(0x7000, 0);
  std::vector<std::uint8_t> Patterns;
  std::array<std::uint16_t, 64> Palette{};

  explicit TLevel(int salt) : Palette(PaletteWords(salt)) {
    for (int n = 0; n < 512; ++n)
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 4; ++k)
          Patterns.push_back(static_cast<std::uint8_t>(PatternIndex(n, 2 * k, r) << 4 | PatternIndex(n, 2 * k + 1, r)));
    for (int plane = 0; plane < 2; ++plane) {
      for (int b = 0; b < 256; ++b) {
        for (int w = 0; w < 16; ++w) {
          const int k = b * 16 + w + plane * 7 + salt;
          StoreBE16(&Layout[std::size_t(plane) * 0x2000 + 32 * std::size_t(b) + 2 * std::size_t(w)],
                    static_cast<std::uint16_t>((k * 37) % 2048 | (k % 2) << 11 | (k % 3 == 0) << 12 | (k % 4) << 13 |
                                               (k % 5 == 0) << 15));
        }
      }
    }
    for (int col = 0; col < 512; ++col) {
      for (int row = 0; row < 16; ++row) Layout[0x4000 + 16 * std::size_t(col) + std::size_t(row)] = static_cast<std::uint8_t>((col / 8 + row + salt) % 6);
      for (int row = 0; row < 8; ++row) Layout[0x6000 + 8 * std::size_t(col) + std::size_t(row)] = static_cast<std::uint8_t>((col / 16 + salt) % 4);
    }
  }

  // Sheet pixel as 8-bit RGBA (alpha in the high byte): entry 16 * line +
  // index of the palette, transparent exactly where the index is 0.
  std::uint32_t Shown(int line, int index) const {
    if (index == 0) return 0;
    return WordToRgb(Palette[std::size_t(16 * line + index)]) | 0xFF000000u;
  }
  std::uint32_t TileSheetPixel(int x, int y) const {
    const int line = x / 256, n = x % 256 / 8 + 32 * (y / 8);
    return Shown(line, PatternIndex(n, x % 8, y % 8));
  }
  std::uint32_t BlockSheetPixel(bool planeA, int x, int y) const {
    const int b = x / 32 + 16 * (y / 32), w = x % 32 / 8 + 4 * (y % 32 / 8);
    const std::size_t at = (planeA ? 0 : 0x2000) + 32 * std::size_t(b) + 2 * std::size_t(w);
    const int word = (Layout[at] << 8 | Layout[at + 1]) & 0x39FF;
    const int c = word & 0x800 ? 7 - x % 8 : x % 8, r = word & 0x1000 ? 7 - y % 8 : y % 8;
    return Shown(word >> 13, PatternIndex(word & 0x7FF, c, r));
  }
};

// A decoded picture as 8-bit RGBA, one value per pixel (red in the low
// byte, alpha in the high one), 16-bit samples by their high byte and
// palette pictures through their PLTE and tRNS.
std::vector<std::uint32_t> Rgba8(const std::string& path) {
  const TDecodedPng png = DecodePngFile(path);
  EXPECT_TRUE(png.Ok) << path << ": " << png.Error;
  std::vector<std::uint8_t> transparency;
  for (const auto& frame : testsupport::ReadChunkFrames(ReadFileBytes(path)).Frames)
    if (frame.Type == "tRNS") transparency = frame.Data;
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      if (png.ColorType == 3) {
        const unsigned index = png.Sample(x, y, 0);
        const RgbValue colour = index < png.Palette.size() ? png.Palette[index] : 0xDEADBEEF;
        pixels.push_back(colour | (index < transparency.size() ? transparency[index] : 255u) << 24);
      } else {
        auto high = [&](int channel) { return std::uint32_t{png.Sample(x, y, channel) >> 8}; };
        pixels.push_back(high(0) | high(1) << 8 | high(2) << 16 | high(3) << 24);
      }
    }
  }
  return pixels;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AllLevels : public ::testing::Test {
 protected:
  std::string WriteGame(std::initializer_list<int> levels) {
    TRomBuilder rom;
    for (const int level : levels) {
      const TLevel data(level);
      rom.SetLevel(static_cast<std::uint8_t>(level), data.Layout, data.Patterns, data.Palette);
    }
    const std::string path = (sandbox_.Work() / "game.bin").string();
    EXPECT_TRUE(testsupport::WriteFileContents(path, rom.Build()));
    return path;
  }
  fs::path Dir(const std::string& name) {
    fs::create_directories(sandbox_.Work() / name);
    return sandbox_.Work() / name;
  }
  testing::TRunResult Run(const std::vector<std::string>& args) { return sandbox_.Run(args); }

  testing::TProgramSandbox sandbox_;
};

std::vector<std::string> MapNames(std::initializer_list<int> levels) {
  std::vector<std::string> names;
  for (const int level : levels)
    for (const char* plane : {"A", "AB", "B"}) names.push_back("Level_0" + std::to_string(level) + "_Plane" + plane + ".png");
  return names;
}

TEST_F(AllLevels, WritesTheGameEachPictureAsItsSingleRunWritesIt) {
  const std::string rom = WriteGame({1, 2, 3, 4, 5, 6, 7, 8});
  Dir("all");
  const auto r = Run({"--all", "-o", "all", rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<std::string> names = MapNames({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(NamesIn(Dir("all")), names);
  // One line per picture, in the order they were saved, each named by the
  // path the user would type.
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> wantLines;
  for (const std::string& name : names) wantLines.push_back("all/" + name + "\r");
  EXPECT_EQ(lines, wantLines) << r.Out;

  for (int level = 1; level <= 8; ++level) {
    for (const char* plane : {"A", "B", "AB"}) {
      const auto one = Run({"-o", Dir("one").string(), rom, std::to_string(level), plane});
      ASSERT_EQ(one.Status, 0) << one.Err;
      const std::string name = "Level_0" + std::to_string(level) + "_Plane" + plane + ".png";
      EXPECT_EQ(ReadFileBytes((Dir("all") / name).string()), ReadFileBytes((Dir("one") / name).string())) << name;
    }
  }
}

TEST_F(AllLevels, PalettePicturesAndSheetsOfChosenLevelsAreThoseOfSingleRuns) {
  const std::string rom = WriteGame({2, 5});
  const auto r = Run({"--indexed", "--tiles", "--blocks", "--grid", "--levels", "5,2", "--all", "-o",
                      Dir("all").string(), rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> names = MapNames({2, 5});
  for (const char* level : {"02", "05"})
    for (const char* sheet : {"BlocksA", "BlocksB", "Tiles"}) names.push_back(std::string("Level_") + level + "_" + sheet + ".png");
  std::sort(names.begin(), names.end());
  ASSERT_EQ(NamesIn(Dir("all")), names);
  EXPECT_EQ(Lines(r.Out).size(), names.size()) << r.Out;
  for (const char* level : {"2", "5"}) {
    for (const char* plane : {"A", "B", "AB"}) {
      ASSERT_EQ(Run({"--indexed", "--tiles", "--blocks", "--grid", "-o", Dir("one").string(), rom, level, plane}).Status, 0);
    }
  }
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFileBytes((Dir("all") / name).string()), ReadFileBytes((Dir("one") / name).string())) << name;
  }
}

TEST_F(AllLevels, ALevelThatCannotBeReadFailsAlone) {
  // The ROM ends inside the directory record of level 7's layout; level 1's
  // records are there (all zero: an empty level).
  const std::string rom = (sandbox_.Work() / "cut.bin").string();
  ASSERT_TRUE(testsupport::WriteFileContents(rom, std::vector<std::uint8_t>(0x20108 + 5, 0)));
  const auto r = Run({"-q", "--all", "--levels", "7,1", "-o", Dir("out").string(), rom});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");  // quiet
  EXPECT_EQ(NamesIn(Dir("out")), MapNames({1}));
  std::vector<std::string> failures;
  for (const std::string& line : Lines(r.Err))
    if (line.find("cannot") != std::string::npos) failures.push_back(line);
  ASSERT_EQ(failures.size(), 1u) << r.Err;
  EXPECT_NE(failures[0].find("level 7"), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("cut.bin"), std::string::npos) << failures[0];
  // Level 1 is empty: said once for its three pictures, naming it.
  const std::vector<std::string> errors = Lines(r.Err);
  EXPECT_EQ(errors.size(), 2u) << r.Err;
  EXPECT_EQ(std::count(errors.begin(), errors.end(),
                       "zarquex: level 1 has no map data in '" + rom +
                           "' (directory records 8 and 16 are empty); its pictures are blank"),
            1)
      << r.Err;
}

// Without -o the lines name the pictures beside the program by the path
// from the current directory.
TEST_F(AllLevels, LinesNameThePicturesBesideTheProgramFromTheCurrentDirectory) {
  const std::string rom = WriteGame({3});
  const auto r = testing::RunProgram((sandbox_.Bin() / "zarquex").string(), {"--all", "--levels", "3", rom},
                                     sandbox_.Bin().parent_path().string());
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"bin/Level_03_PlaneA.png\r", "bin/Level_03_PlaneAB.png\r",
                                             "bin/Level_03_PlaneB.png\r"}))
      << r.Out;
}

TEST_F(AllLevels, ArgumentsThatDoNotFit) {
  const std::string rom = WriteGame({7});
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--all"}, "one argument"},
      {{"--all", rom, "7", "A"}, "one argument"},
      {{"--all", "missing.bin"}, "missing.bin"},
      {{"--all", "--levels", "3-1", rom}, "'3-1'"},
      {{"--all", "--levels=256", rom}, "'256'"},
      {{"--levels", "7", rom, "7", "A"}, "needs --all"},
      {{"--grid", rom, "7", "A"}, "needs --blocks"},
      {{"--tiles", "--grid", rom, "7", "A"}, "needs --blocks"},
      {{"--tiles", "--scale", "9", rom, "7", "A"}, "'9'"},
      {{"--blocks", "--scale=0", rom, "7", "A"}, "'0'"},
      {{"--scale", "2", rom, "7", "A"}, "needs --tiles or --blocks"},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.args);
    EXPECT_EQ(r.Status, 2) << c.args[0] << ' ' << r.Err;
    EXPECT_NE(r.Out.find("USAGE:"), std::string::npos);
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
  }
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
}

TEST(LevelList, ReadsRangesAndListsOfLevelsFrom0To255) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::uint8_t>> levels;
  };
  using L = std::vector<std::uint8_t>;
  const Case cases[] = {
      {"1-8", L{1, 2, 3, 4, 5, 6, 7, 8}},
      {"3,5,7", L{3, 5, 7}},
      {"0", L{0}},
      {"250-255", L{250, 251, 252, 253, 254, 255}},
      {"7,1-3,2", L{7, 1, 2, 3}},  // each once, in the order first named
      {"07", L{7}},
      {"4-4", L{4}},
      {"", std::nullopt},
      {"1,", std::nullopt},
      {",1", std::nullopt},
      {"3-1", std::nullopt},
      {"256", std::nullopt},
      {"1-256", std::nullopt},
      {"0007", std::nullopt},
      {"-1", std::nullopt},
      {"1--2", std::nullopt},
      {"1 2", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    const TResult<std::vector<std::uint8_t>> levels = ParseLevelList(c.text);
    EXPECT_EQ(levels.Ok(), c.levels.has_value()) << '"' << c.text << '"';
    if (levels.Ok() && c.levels) {
      EXPECT_EQ(*levels, *c.levels) << '"' << c.text << '"';
    } else if (!levels.Ok()) {
      EXPECT_NE(levels.Cause(), "") << '"' << c.text << '"';
    }
  }
}

class Sheets : public AllLevels {};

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
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"Level_07_BlocksA.png", "Level_07_BlocksB.png",
                                                       "Level_07_PlaneA.png", "Level_07_Tiles.png"}));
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
      bool opaqueBlack = false;
      for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
          const std::uint32_t got = pixels[std::size_t(y) * std::size_t(sheet.width) + std::size_t(x)];
          opaqueBlack = opaqueBlack || got == 0xFF000000u;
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
  EXPECT_EQ(tiles.Width, 1536u);  // the grid marks blocks only
  EXPECT_EQ(tiles.Height, 384u);
  const std::vector<std::uint32_t> pixels = Rgba8((out / "Level_07_BlocksB.png").string());
  const int side = 16 * 96 + 15;
  ASSERT_EQ(pixels.size(), std::size_t(side) * side);
  auto at = [&](int x, int y) { return pixels[std::size_t(y) * side + std::size_t(x)]; };
  // Block 0x12 (column 2, row 1) begins after two blocks and two lines
  // across and one of each down; its number covers its top left corner.
  const int left = 2 * 97, top = 97;
  EXPECT_EQ(at(left - 1, top + 50), at(left + 200, top - 1)) << "grid lines";
  EXPECT_EQ(at(left - 1, top + 50) >> 24, 0xFFu);
  for (int y = 30; y < 96; ++y)
    for (int x = 30; x < 96; ++x)
      ASSERT_EQ(at(left + x, top + y), level.BlockSheetPixel(false, 2 * 32 + x / 3, 32 + y / 3)) << x << ", " << y;
}

}  // namespace
}  // namespace zarquex
