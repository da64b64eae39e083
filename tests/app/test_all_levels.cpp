// The whole game in one run (--all), run as a user runs it on synthetic
// ROM images.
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
#include "game_fixture.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testing::Rgba8;
using testing::TLevel;
using testsupport::DecodePngFile;
using testsupport::NamesIn;
using testsupport::ReadFileBytes;
using testsupport::TDecodedPng;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AllLevels : public testing::TGameRun {};

std::vector<std::string> MapNames(std::initializer_list<int> levels) {
  std::vector<std::string> names;
  for (const int level : levels)
    for (const char* plane : {"A", "AB", "B"}) names.push_back("Level_0" + std::to_string(level) + "_Plane" + plane + ".png");
  return names;
}

TEST_F(AllLevels, WritesTheGameEachPictureAsItsSingleRunWritesIt) {
  const std::string rom = WriteGame({1, 2, 3, 4, 5, 6, 7, 8});
  const auto r = Run({"--all", "-o", Dir("all").string(), rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<std::string> names = MapNames({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(NamesIn(Dir("all")), names);
  // One line per picture, in the order they were saved.
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> wantLines;
  for (const std::string& name : names) wantLines.push_back(name + "\r");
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

}  // namespace
}  // namespace zarquex
