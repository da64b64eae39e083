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
  rom.SetRecord(PatternRecord(LevelIndex(0)), 0x2000, 96);
  std::array<std::uint16_t, 64> colours{};  // black, and blacks in bits the hardware ignores
  colours[1] = 0x000E;                      // red
  colours[2] = 0x00E0;                      // green
  colours[3] = 0x0E00;                      // blue
  colours[4] = 0x000E;                      // red again
  colours[5] = 0xF111;                      // black
  rom.SetPalette(LevelIndex(0), colours);
  rom.SetRecord(LayoutRecord(LevelIndex(1)), 0x10, 7);  // level 1: no patterns, no colours; data near the start
  rom.SetRecord(PatternRecord(LevelIndex(2)), 0x3000, 9);  // level 2: patterns, no layout
  rom.SetRecord(LayoutRecord(LevelIndex(3)), 0x3000, 5);
  std::array<std::uint16_t, 64> one{};
  one.fill(0x0222);
  rom.SetPalette(LevelIndex(3), one);
  std::vector<std::uint8_t> image = rom.Build();

  // Level 0's pattern record, 263, is level 248's layout record too: the
  // directory says that level 248 has a layout of 96 bytes.
  EXPECT_EQ(ListedLines(image), (std::vector<std::string>{"level 0: layout 28672 bytes, patterns 96 bytes, 3 colours",
                                                           "level 1: layout 7 bytes, patterns 0 bytes, 0 colours",
                                                           "level 3: layout 5 bytes, patterns 0 bytes, 1 colour",
                                                           "level 248: layout 96 bytes, patterns 0 bytes, 0 colours"}));

  // Cut inside level 3's layout record: level 1's records are whole and its
  // data is there, but its palette is gone with the rest.
  image.resize(RecordOffset(LayoutRecord(LevelIndex(3))) + 9);
  EXPECT_EQ(ListedLines(image), std::vector<std::string>{});
}

// Any file has bytes where the records would be: a level is listed only
// where both of its records could be the game's, each unpacking from data
// that begins inside the file into no more than the format holds (a
// 28672-byte layout, 512 tiles of 32 bytes), and its palette is there.
TEST(ListLevels, OnlyRecordsTheGameCouldHold) {
  struct Case {
    std::uint32_t layoutOffset, layoutSize, patternOffset, patternSize;
    const char* line;  // nullptr: not listed
  };
  constexpr std::uint32_t kEnd = TRomBuilder::kDataStart - kResourceDirectory;  // the image's end, as an offset
  const Case cases[] = {
      {0x1000, 1, 0x2000, 32, "level 1: layout 1 byte, patterns 32 bytes, 0 colours"},
      {0x1000, 0x7000, 0x2000, 0x4000, "level 1: layout 28672 bytes, patterns 16384 bytes, 0 colours"},
      {0x1000, 0x7001, 0x2000, 0x4000, nullptr},
      {0x1000, 0x7000, 0x2000, 0x4020, nullptr},
      {0x1000, 0x7000, 0x2000, 0x1001, nullptr},  // no whole number of tiles
      {0x1000, 0xFF00FF00, 0x2000, 0x4000, nullptr},
      {kEnd - 1, 0x7000, kEnd - 1, 0x4000, "level 1: layout 28672 bytes, patterns 16384 bytes, 0 colours"},
      {kEnd, 0x7000, 0x2000, 0x4000, nullptr},
      {0x1000, 0x7000, kEnd, 0x4000, nullptr},
      {0x1000, 0x7000, 0xFFFFFF00, 0x4000, nullptr},
      {0x1000, 0x7000, kEnd, 0, "level 1: layout 28672 bytes, patterns 0 bytes, 0 colours"},  // no data, no place
  };
  for (const Case& c : cases) {
    TRomBuilder rom;
    rom.SetRecord(LayoutRecord(LevelIndex(1)), c.layoutOffset, c.layoutSize);
    rom.SetRecord(PatternRecord(LevelIndex(1)), c.patternOffset, c.patternSize);
    const std::vector<std::uint8_t> image = rom.Build();
    ASSERT_EQ(image.size(), TRomBuilder::kDataStart);
    EXPECT_EQ(ListedLines(image), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{})
        << c.layoutOffset << " " << c.layoutSize << " " << c.patternOffset << " " << c.patternSize;
  }

  // The level's palette must be there, whole.
  TRomBuilder rom;
  rom.SetRecord(LayoutRecord(LevelIndex(1)), 0x10, 0x7000);
  std::vector<std::uint8_t> image = rom.Build();
  image.resize(PaletteOffset(LevelIndex(1)) + kPaletteBytes);
  EXPECT_EQ(ListedLines(image), std::vector<std::string>{"level 1: layout 28672 bytes, patterns 0 bytes, 0 colours"});
  image.pop_back();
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
  const std::regex line("level ([0-9]+): layout 28672 bytes, patterns [1-9][0-9]* bytes, [1-9][0-9]* colours\n");
  int next = 1;
  for (auto it = std::sregex_iterator(r.Out.begin(), r.Out.end(), line); it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(it->prefix().str().empty()) << it->prefix().str();  // nothing between the lines
    EXPECT_EQ((*it)[1].str(), std::to_string(next)) << r.Out;
    ++next;
  }
  EXPECT_EQ(next, 9) << r.Out;
  EXPECT_TRUE(r.Out.ends_with(" colours\n")) << r.Out;

  // Cut inside level 6's packed layout: levels 1 to 5 are still listed.
  const std::string cutPath = (sandbox.Work() / "cut.rom").string();
  TMemoryStream demoStream{std::vector<std::uint8_t>(demo)};
  const TDirectoryRecord layout6 = ReadDirectoryRecord(demoStream, LayoutRecord(LevelIndex(6)));
  ASSERT_TRUE(testsupport::WriteFileContents(
      cutPath, std::vector<std::uint8_t>(demo.begin(), demo.begin() + kResourceDirectory + layout6.PackedOffset + 5)));
  r = sandbox.Run({cutPath, "--list"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Err, "");
  EXPECT_TRUE(std::regex_match(r.Out, std::regex("(level [1-5]: layout 28672 bytes, patterns [0-9]+ bytes, [1-9][0-9]* colours\n){5}")))
      << r.Out;

  // Cut inside the directory, and a file of another kind (bytes of a
  // simple generator where the records would be): no level's records could
  // be the game's, and a line says so.
  std::vector<std::uint8_t> other(0x30000);
  std::uint32_t state = 12345;
  for (std::uint8_t& byte : other) byte = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
  const std::string otherPath = (sandbox.Work() / "other.bin").string();
  ASSERT_TRUE(testsupport::WriteFileContents(otherPath, other));
  ASSERT_TRUE(testsupport::WriteFileContents(
      cutPath, std::vector<std::uint8_t>(demo.begin(), demo.begin() + RecordOffset(LayoutRecord(LevelIndex(6))) + 5)));
  for (const std::string& path : {otherPath, cutPath}) {
    r = sandbox.Run({"--list", path});
    EXPECT_EQ(r.Status, 1) << path;
    EXPECT_EQ(r.Out, "") << path;
    EXPECT_EQ(r.Err, "zarquex: '" + path + "' does not look like a ROM image of Vektorion: no level's directory " +
                         "records hold a map that fits in it\n");
  }

  // What does not fit: the usage text and one line; so do the options
  // that a list has no use for.
  fs::create_directory(sandbox.Work() / "adir");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--list"}, {"--list", romPath, "7"}, {"--list", "missing.rom"}, {"--list", "adir"},
        {"--list", "--all", romPath}, {"--list", "--html", romPath}, {"--tiled", "--list", romPath},
        {"--list", romPath, "-o", "maps"}, {"--list", "--levels", "1-3", romPath}, {"-q", "--list", romPath},
        {"--list", "--indexed", romPath}, {"--list", "--tiles", romPath}}) {
    r = sandbox.Run(args);
    EXPECT_EQ(r.Status, 2) << args[1];
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_EQ(r.Out.find("level 1:"), std::string::npos) << args[1];
  }
  EXPECT_FALSE(fs::exists(sandbox.Work() / "maps"));
  EXPECT_EQ(testsupport::NamesIn(sandbox.Bin()), std::vector<std::string>{"zarquex"});
}

}  // namespace
}  // namespace zarquex
