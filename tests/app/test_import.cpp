// --import end to end, with Tiled's own programs (Debian's package tiled):
// maps that --tiled wrote, as written and as Tiled's editor saves them
// again, must give back the very ROM; edited maps must give a ROM that the
// program draws exactly as Tiled's renderer, tmxrasterizer, draws the
// edited map, with every other byte as it was; what the console cannot show
// is refused with its cell named and no new ROM written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "levelimport/level_import.h"
#include "platform/byteorder.h"
#include "rom/resources.h"
#include "rom/rom_writer.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/png_read.h"
#include "tests/support/programs.h"
#include "tiled/map_cells.h"
#include "tiled/map_reader.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A program of the Debian package `tiled`.
std::optional<std::string> TiledProgram(const std::string& name) { return testsupport::PackageProgram(name, "tiled"); }

// A picture's pixels as 8-bit RGBA, transparent ones as 0: the program's
// 16-bit samples by their high byte, tmxrasterizer's 8-bit ones as they are.
std::vector<std::uint32_t> Pixels(const fs::path& path, std::uint32_t& width) {
  const testsupport::TDecodedPng png = testsupport::DecodePngFile(path.string());
  EXPECT_TRUE(png.Ok && png.ColorType == 6) << path << ": " << png.Error << " colour type " << png.ColorType;
  std::vector<std::uint32_t> pixels;
  if (!png.Ok || png.ColorType != 6) return pixels;
  width = png.Width;
  const int shift = png.BitDepth == 16 ? 8 : 0;
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      std::uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) pixel |= std::uint32_t{png.Sample(x, y, c) >> shift} << (8 * c);
      pixels.push_back((pixel >> 24) == 0 ? 0 : pixel);
    }
  }
  return pixels;
}

void ExpectSamePicture(const fs::path& got, const fs::path& want, const std::string& what) {
  std::uint32_t width = 0, wantWidth = 0;
  const std::vector<std::uint32_t> a = Pixels(got, width), b = Pixels(want, wantWidth);
  ASSERT_EQ(width, wantWidth) << what;
  ASSERT_EQ(a.size(), b.size()) << what;
  const auto differ = std::mismatch(a.begin(), a.end(), b.begin());
  if (differ.first == a.end()) return;
  const std::size_t i = std::size_t(differ.first - a.begin());
  ADD_FAILURE() << what << ": pixel " << i % width << "," << i / width << std::hex << " is " << *differ.first
                << ", Tiled draws " << *differ.second << std::dec << "; "
                << std::count_if(a.begin(), a.end(), [&, k = std::size_t{0}](std::uint32_t p) mutable {
                     return p != b[k++];
                   }) << " pixels differ";
}

// The cells of a layer as TMX CSV data.
std::string CsvData(const std::vector<std::uint32_t>& cells) {
  std::string text = "<data encoding=\"csv\">\n";
  for (std::size_t i = 0; i < cells.size(); ++i) {
    text += std::to_string(cells[i]);
    if (i + 1 != cells.size()) text += (i + 1) % kTiledMapColumns == 0 ? ",\n" : ",";
  }
  return text + "\n</data>";
}

// `tmx` with every tile layer's data replaced by the cells of `map`, as CSV.
std::string WithLayers(std::string tmx, const TTiledMap& map) {
  for (std::size_t k = 0; k < kTiledLayerNames.size(); ++k) {
    const std::size_t layer = tmx.find("name=\"" + std::string(kTiledLayerNames[k]) + "\"");
    const std::size_t start = tmx.find("<data", layer);
    const std::size_t end = tmx.find("</data>", start) + 7;
    tmx.replace(start, end - start, CsvData(map.Layers[k]));
  }
  return tmx;
}

std::size_t LayerIndex(TTiledLayer layer) { return static_cast<std::size_t>(layer); }

class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    rom_ = testsupport::ReadFileBytes(ZARQUEX_DEMO_ROM);
    ASSERT_FALSE(rom_.empty());
    ASSERT_TRUE(testsupport::WriteFileContents((Work() / "demo.rom").string(), rom_));
  }
  fs::path Work() const { return sandbox_.Work(); }
  testing::TRunResult Zarquex(const std::vector<std::string>& args, int status = 0) {
    const testing::TRunResult r = sandbox_.Run(args);
    EXPECT_EQ(r.Status, status) << r.Err;
    return r;
  }
  testing::TRunResult Tiled(const std::string& program, std::vector<std::string> args) {
    const std::optional<std::string> path = TiledProgram(program);
    if (!path) return {};
    args.insert(args.begin(), {"QT_QPA_PLATFORM=offscreen", *path});
    testing::TRunResult r = testing::RunProgram("/usr/bin/env", args, Work().string());
    EXPECT_EQ(r.Status, 0) << program << ": " << r.Err;
    return r;
  }
  // Level 7's map as --tiled writes it, read back.
  TTiledMap Level7Map() {
    Zarquex({"--tiled", "-q", "-o", ".", "demo.rom", "7", "A"});
    TMapFindings findings;
    std::vector<TTiledMap> maps = ReadTiledMaps((Work() / "Level_07.tmx").string(), findings);
    EXPECT_EQ(maps.size(), 1u);
    EXPECT_EQ(findings.RefusalCount(), 0u);
    return maps.empty() ? TTiledMap{} : std::move(maps.front());
  }
  void WriteMap(const std::string& name, const TTiledMap& map) {
    const std::string tmx = testsupport::ReadFileText((Work() / "Level_07.tmx").string());
    ASSERT_TRUE(testsupport::WriteFileContents((Work() / name).string(), std::string_view(WithLayers(tmx, map))));
  }
  Bytes Rom(const std::string& name) const { return testsupport::ReadFileBytes((Work() / name).string()); }

  testing::TProgramSandbox sandbox_;
  Bytes rom_;
};

TEST_F(Import, UnchangedMapsGiveTheVeryRomAsWrittenAndAsTiledSavesThem) {
  Zarquex({"--tiled", "-q", "-o", ".", "demo.rom", "7", "A"});
  Tiled("tiled", {"--export-map", "tmx", "Level_07.tmx", "Resaved.tmx"});
  Tiled("tiled", {"--export-map", "json", "Level_07.tmx", "Resaved.tmj"});
  Tiled("tiled", {"--export-map", "json", "Level_07.tmx", "Resaved.json"});
  for (const char* map : {"Level_07.tmx", "Resaved.tmx", "Resaved.tmj", "Resaved.json"}) {
    const testing::TRunResult r = Zarquex({"--import", map, "demo.rom", "new.rom"});
    EXPECT_EQ(r.Out, "level 7: no change\n") << map;
    EXPECT_EQ(Rom("new.rom"), rom_) << map;
  }
  // OUT may name ROM itself.
  Zarquex({"--import", "Resaved.tmx", "demo.rom", "demo.rom"});
  EXPECT_EQ(Rom("demo.rom"), rom_);
}

TEST_F(Import, AWorldImportsEveryMapItNames) {
  Zarquex({"--all", "--levels", "2,7", "--tiled", "-q", "-o", ".", "demo.rom"});
  const testing::TRunResult r = Zarquex({"--import", "Levels.world", "demo.rom", "new.rom"});
  EXPECT_EQ(r.Out, "level 2: no change\nlevel 7: no change\n");
  EXPECT_EQ(Rom("new.rom"), rom_);
}

// About 60 edits across both planes, every flip, both lines and both
// priorities, in CSV saved again by Tiled: the new ROM draws as Tiled
// draws the edited map, the composite and each layer alone, and nothing
// else of the ROM changes.
TEST_F(Import, AnEditedMapDrawsAsTiledDrawsItAndLeavesTheRestOfTheRom) {
  TTiledMap map = Level7Map();
  std::mt19937 random(7);
  for (int edit = 0; edit < 64; ++edit) {
    const bool planeA = edit % 2 == 0;
    const bool high = (edit / 2) % 2 == 1;
    const std::uint32_t line = (edit / 4) % 2;
    const std::uint32_t flips = std::uint32_t(edit / 8 % 4) << 30;  // none, vertical, horizontal, both
    const int column = 40 + 29 * edit;
    const int row = static_cast<int>(std::uint32_t(random()) % (planeA ? 64u : 32u));
    const std::size_t cell = std::size_t(row) * kTiledMapColumns + std::size_t(column);
    const TTiledLayer low = planeA ? TTiledLayer::PlaneALow : TTiledLayer::PlaneBLow;
    const TTiledLayer top = planeA ? TTiledLayer::PlaneAHigh : TTiledLayer::PlaneBHigh;
    map.Layers[LayerIndex(low)][cell] = 0;
    map.Layers[LayerIndex(top)][cell] = 0;
    map.Layers[LayerIndex(high ? top : low)][cell] = (1 + std::uint32_t(random()) % 40 + 512 * line) | flips;
  }
  WriteMap("Edited.tmx", map);
  Tiled("tiled", {"--export-map", "tmx", "Edited.tmx", "Resaved.tmx"});
  ASSERT_NE(testsupport::ReadFileText((Work() / "Resaved.tmx").string()).find("encoding=\"csv\""), std::string::npos);

  const testing::TRunResult r = Zarquex({"--import", "Resaved.tmx", "demo.rom", "new.rom"});
  const std::regex summary(
      R"(level 7: (\d+) cells, \d+ new blocks? \(plane A \d+ of 256, plane B \d+ of 256\), layout ([\d,]+) -> ([\d,]+) bytes(, moved to 0x[0-9A-F]+)?\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(r.Out, m, summary)) << r.Out;
  EXPECT_GT(std::stoi(m[1]), 40) << "cells changed";
  EXPECT_EQ(Rom("demo.rom"), rom_) << "the ROM itself";

  Zarquex({"-q", "-o", ".", "new.rom", "7", "AB"});
  Tiled("tmxrasterizer", {"Resaved.tmx", "tiled.png"});
  ExpectSamePicture(Work() / "Level_07_PlaneAB.png", Work() / "tiled.png", "the composite");
  const char* layers[] = {"PlaneB_Low", "PlaneA_Low", "PlaneB_High", "PlaneA_High"};
  for (const char* layer : layers) {
    const std::string plane(1, layer[5]);
    const std::string priority = std::string(layer).ends_with("High") ? "high" : "low";
    Zarquex({"-q", "-o", ".", "--priority", priority, "new.rom", "7", plane});
    Tiled("tmxrasterizer", {"--show-layer", layer, "Resaved.tmx", "layer.png"});
    ExpectSamePicture(Work() / ("Level_07_" + std::string(layer) + ".png"), Work() / "layer.png", layer);
  }

  // Every byte but the layout's record fields, its old stream, and the
  // header's end address and checksum is as it was.
  const Bytes out = Rom("new.rom");
  ASSERT_GE(out.size(), rom_.size());
  const std::uint32_t record = RecordOffset(LayoutRecord(LevelIndex(7)));
  const std::uint32_t oldStart = kResourceDirectory + ReadBE32(rom_, record + 2);
  const std::uint32_t oldBytes = static_cast<std::uint32_t>(std::stoul(std::regex_replace(m[2].str(), std::regex(","), "")));
  for (std::size_t i = 0; i < rom_.size(); ++i) {
    const bool mayChange = (i >= kHeaderChecksum && i < kHeaderChecksum + 2) || (i >= kHeaderRomEnd && i < kHeaderRomEnd + 4) ||
                           (i >= record + 2 && i < record + 10) || (i >= oldStart && i < oldStart + oldBytes);
    if (!mayChange && out[i] != rom_[i]) {
      ADD_FAILURE() << "byte 0x" << std::hex << i << " changed";
      break;
    }
  }
  EXPECT_EQ(ReadBE16(out, kHeaderChecksum), RomChecksum(out));
  EXPECT_EQ(ReadBE32(out, kHeaderRomEnd), out.size() - 1);
}

// New words in 150 blocks of plane A outgrow the old stream: the layout
// goes to the end of the ROM at an even address, the record and the header
// say so, and the words read back from the new ROM's map are the edited ones.
TEST_F(Import, ALayoutThatOutgrowsItsPlaceMovesToTheEnd) {
  TTiledMap map = Level7Map();
  std::mt19937 random(11);
  for (int block = 0; block < 150; ++block) {
    for (int k = 0; k < 16; ++k) {
      const std::size_t cell = std::size_t(4 * (block % 16) + k / 4) * kTiledMapColumns + std::size_t(4 * (block / 16) + k % 4);
      map.Layers[LayerIndex(TTiledLayer::PlaneALow)][cell] = (1 + std::uint32_t(random()) % 1024) | (std::uint32_t(random()) % 4) << 30;
      map.Layers[LayerIndex(TTiledLayer::PlaneAHigh)][cell] = 0;
    }
  }
  WriteMap("Edited.tmx", map);
  const testing::TRunResult r = Zarquex({"--import", "Edited.tmx", "demo.rom", "new.rom"});
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("moved to 0x([0-9A-F]+)\n$"))) << r.Out;
  const std::uint32_t address = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
  const Bytes out = Rom("new.rom");
  EXPECT_EQ(address % 2, 0u);
  EXPECT_GE(address, rom_.size());
  EXPECT_EQ(kResourceDirectory + ReadBE32(out, RecordOffset(LayoutRecord(LevelIndex(7))) + 2), address);
  EXPECT_EQ(ReadBE16(out, kHeaderChecksum), RomChecksum(out));
  EXPECT_EQ(ReadBE32(out, kHeaderRomEnd), out.size() - 1);
  EXPECT_TRUE(std::equal(rom_.begin() + 0x200, rom_.begin() + 0x20000, out.begin() + 0x200));

  fs::create_directory(Work() / "back");
  Zarquex({"--tiled", "-q", "-o", "back", "new.rom", "7", "A"});
  TMapFindings findings;
  const std::vector<TTiledMap> back = ReadTiledMaps((Work() / "back" / "Level_07.tmx").string(), findings);
  ASSERT_EQ(back.size(), 1u);
  TMapFindings ignored;
  const TPlaneWords want = MapWords(map, ignored), got = MapWords(back.front(), ignored);
  EXPECT_TRUE(got.A == want.A && got.B == want.B);
}

// Each refusal names its cell, the run ends with status 1 and no OUT.
TEST_F(Import, WhatTheConsoleCannotShowIsRefusedByCell) {
  struct Case {
    const char* what;
    void (*edit)(TTiledMap&);
    std::string said;
  };
  // Layers by their index: 0 PlaneB_Low, 1 PlaneA_Low, 2 PlaneB_High, 3 PlaneA_High.
  const Case cases[] = {
      {"rotated", [](TTiledMap& m) { m.Layers[1][3 * kTiledMapColumns + 100] = 5 | kTiledFlippedDiagonally; },
       "cell 100,3 (x 800, y 24)"},
      {"in both layers",
       [](TTiledMap& m) {
         m.Layers[0][5 * kTiledMapColumns + 7] = 5;
         m.Layers[2][5 * kTiledMapColumns + 7] = 6;
       },
       "cell 7,5 (x 56, y 40)"},
      {"over the limit",
       [](TTiledMap& m) {
         std::mt19937 random(3);
         for (int block = 0; block < 300; ++block) {
           for (int k = 0; k < 16; ++k) {
             const std::size_t cell = std::size_t(4 * (block % 16) + k / 4) * kTiledMapColumns + std::size_t(4 * (block / 16) + k % 4);
             m.Layers[1][cell] = std::uint32_t(1 + std::uint32_t(random()) % 1024);
             m.Layers[3][cell] = 0;
           }
         }
       },
       "plane A needs 3"},  // 300 and more: the first new block's place follows
  };
  const TTiledMap original = Level7Map();
  for (const Case& c : cases) {
    TTiledMap map = original;
    c.edit(map);
    WriteMap("Edited.tmx", map);
    const testing::TRunResult r = Zarquex({"--import", "Edited.tmx", "demo.rom", "new.rom"}, 1);
    EXPECT_NE(r.Err.find(c.said), std::string::npos) << c.what << ": " << r.Err;
    if (std::string(c.what) == "over the limit") {
      EXPECT_NE(r.Err.find("block 0,0 (x 0, y 0)"), std::string::npos) << r.Err;
    }
    EXPECT_NE(r.Err.find("'new.rom' not written"), std::string::npos) << c.what << ": " << r.Err;
    EXPECT_EQ(r.Out, "") << c.what;
    EXPECT_FALSE(fs::exists(Work() / "new.rom")) << c.what;
  }
  // Refused with OUT naming ROM: the ROM stays as it was.
  Zarquex({"--import", "Edited.tmx", "demo.rom", "demo.rom"}, 1);
  EXPECT_EQ(Rom("demo.rom"), rom_);
}

TEST(ImportLine, SaysWhatChangedWithSizesInGroupsOfThreeDigits) {
  struct Case {
    TLevelChange change;
    std::string line;
  };
  const Case cases[] = {
      {{7, 0, 0, 59, 96, false, 0, 0, false, 0}, "level 7: no change"},
      {{7, 60, 14, 59, 96, true, 7402, 7690, true, 0x76086},
       "level 7: 60 cells, 14 new blocks (plane A 59 of 256, plane B 96 of 256), layout 7,402 -> 7,690 bytes, "
       "moved to 0x76086"},
      {{2, 1, 1, 256, 3, true, 999, 1000, false, 0x30000},
       "level 2: 1 cell, 1 new block (plane A 256 of 256, plane B 3 of 256), layout 999 -> 1,000 bytes"},
      {{0, 2, 0, 1, 1, true, 1234567, 12, false, 0},
       "level 0: 2 cells, 0 new blocks (plane A 1 of 256, plane B 1 of 256), layout 1,234,567 -> 12 bytes"},
  };
  for (const Case& c : cases) EXPECT_EQ(ChangeLine(c.change), c.line);
}

}  // namespace
}  // namespace zarquex
