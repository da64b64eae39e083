// --list: the levels whose records hold a map, from the directory alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/level_list.h"
#include "platform/stream.h"
#include "rom/resources.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ListedLines(std::vector<std::uint8_t> image) {
  TMemoryStream rom(std::move(image));
  const TResult<std::vector<TLevelSummary>> levels = ListLevels(rom);
  EXPECT_TRUE(levels.Ok());
  std::vector<std::string> lines;
  if (levels) {
    for (const TLevelSummary& level : *levels) lines.push_back(LevelSummaryLine(level));
  }
  return lines;
}

// Level 0 (index 255) first; a level is listed by its layout record, with
// its pattern record's size and its palette's colours other than black.
TEST(ListLevels, LevelsWithALayoutFromTheirRecordsAndPalettes) {
  TRomBuilder rom;
  rom.SetRecord(LayoutRecord(LevelIndex(0)), 0x1000, 0x7000);
  rom.SetRecord(PatternRecord(LevelIndex(0)), 0x2000, 100);
  std::array<std::uint16_t, 64> colours{};  // black, and blacks in bits the hardware ignores
  colours[1] = 0x000E;                      // red
  colours[2] = 0x00E0;                      // green
  colours[3] = 0x0E00;                      // blue
  colours[4] = 0x000E;                      // red again
  colours[5] = 0xF111;                      // black
  rom.SetPalette(LevelIndex(0), colours);
  rom.SetRecord(LayoutRecord(LevelIndex(1)), 0x3000, 7);  // level 1: no patterns, no colours
  rom.SetRecord(PatternRecord(LevelIndex(2)), 0x3000, 9);  // level 2: patterns, no layout
  rom.SetRecord(LayoutRecord(LevelIndex(3)), 0x3000, 5);
  std::array<std::uint16_t, 64> one{};
  one.fill(0x0222);
  rom.SetPalette(LevelIndex(3), one);
  std::vector<std::uint8_t> image = rom.Build();

  // Level 0's pattern record, 263, is level 248's layout record too: the
  // directory says that level 248 has a layout of 100 bytes.
  EXPECT_EQ(ListedLines(image), (std::vector<std::string>{"level 0: layout 28672 bytes, patterns 100 bytes, 3 colours",
                                                           "level 1: layout 7 bytes, patterns 0 bytes, 0 colours",
                                                           "level 3: layout 5 bytes, patterns 0 bytes, 1 colour",
                                                           "level 248: layout 100 bytes, patterns 0 bytes, 0 colours"}));

  // Cut inside level 3's layout record: the levels whose records are whole
  // stay, their palettes, past the end, black.
  image.resize(RecordOffset(LayoutRecord(LevelIndex(3))) + 9);
  EXPECT_EQ(ListedLines(image), (std::vector<std::string>{"level 1: layout 7 bytes, patterns 0 bytes, 0 colours"}));
  image.resize(RecordOffset(LayoutRecord(LevelIndex(1))));
  EXPECT_EQ(ListedLines(image), std::vector<std::string>{});
}

TEST(ListLevels, TheProgramListsTheDemoLevelsAndNothingElse) {
  testing::TProgramSandbox sandbox;
  const std::vector<std::uint8_t> demo = testsupport::ReadFileBytes(ZARQUEX_DEMO_ROM);
  ASSERT_FALSE(demo.empty());
  const std::string romPath = (sandbox.Work() / "demo.rom").string();
  ASSERT_TRUE(testsupport::WriteFileContents(romPath, demo));

  testing::TRunResult r = sandbox.Run({"--list", romPath});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  const std::regex line("level ([0-9]+): layout 28672 bytes, patterns [1-9][0-9]* bytes, [1-9][0-9]* colours\r\n");
  int next = 1;
  for (auto it = std::sregex_iterator(r.Out.begin(), r.Out.end(), line); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(it->prefix().str().empty()) << it->prefix().str();  // nothing between the lines
    EXPECT_EQ((*it)[1].str(), std::to_string(next)) << r.Out;
    ++next;
  }
  EXPECT_EQ(next, 9) << r.Out;
  EXPECT_TRUE(r.Out.ends_with(" colours\r\n")) << r.Out;

  // Cut inside level 6's layout record: levels 1 to 5 are still listed.
  const std::string cutPath = (sandbox.Work() / "cut.rom").string();
  ASSERT_TRUE(testsupport::WriteFileContents(
      cutPath, std::vector<std::uint8_t>(demo.begin(), demo.begin() + RecordOffset(LayoutRecord(LevelIndex(6))) + 5)));
  r = sandbox.Run({cutPath, "--list"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(std::regex_match(r.Out, std::regex("(level [1-5]: layout 28672 bytes, patterns [0-9]+ bytes, 0 colours\r\n){5}")))
      << r.Out;

  // What does not fit: one line, which points to the help; the usage text
  // is the three-argument form's.
  fs::create_directory(sandbox.Work() / "adir");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list"}, {"--list", romPath, "7"},
                                              {"--list", "missing.rom"}, {"--list", "adir"}, {"--list", "--all", romPath}}) {
    r = sandbox.Run(args);
    EXPECT_EQ(r.Status, 2) << args.size();
    EXPECT_EQ(r.Out, "") << args.size();
    EXPECT_NE(r.Err.find("; try 'zarquex --help'"), std::string::npos) << r.Err;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  }
  EXPECT_EQ(testsupport::NamesIn(sandbox.Bin()), std::vector<std::string>{"zarquex"});
}

}  // namespace
}  // namespace zarquex
