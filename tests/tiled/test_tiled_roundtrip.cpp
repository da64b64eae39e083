// Maps as --tiled writes them and as Tiled itself saves them again, read
// back: Tiled's editor (`tiled --export-map`, Debian's package tiled)
// re-saves a level's map in each of its layer formats, as TMX and as JSON,
// and every one must give back exactly the words the layout holds. The
// layer format Tiled saves in is the one of the map it loaded, so each
// format's input is the writer's map with its layers put in that format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/runner.h"
#include "map_fixture.h"
#include "render/layers.h"
#include "rom/resources.h"
#include "run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tiled/layer_data.h"
#include "tiled/map_cells.h"
#include "tiled/map_reader.h"
#include "tiled/tiled_map.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testsupport::TLayerForm;

std::string AllOf(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// A program of the Debian package `tiled`.
std::optional<std::string> TiledProgram(const std::string& name) { return testsupport::PackageProgram(name, "tiled"); }

// Tiled's editor saves `in` again as `out` in `format` (tmx or json);
// false when it could not.
bool TiledExport(const std::string& format, const fs::path& in, const fs::path& out) {
  const std::optional<std::string> tiled = TiledProgram("tiled");
  if (!tiled) return false;
  const testing::TRunResult r = testing::RunProgram(
      "/usr/bin/env", {"QT_QPA_PLATFORM=offscreen", *tiled, "--export-map", format, in.string(), out.string()},
      in.parent_path().string());
  EXPECT_EQ(r.Status, 0) << r.Err;
  return r.Status == 0 && fs::exists(out);
}

// The words the layout holds, as the layer pictures take them (the mask
// that --tiled writes from): plane B's stored rows only.
TPlaneWords LayoutWords(const std::vector<std::uint8_t>& layout) {
  TPlaneWords words{LevelLayerWords(layout, TPlane::A), LevelLayerWords(layout, TPlane::B)};
  words.B.resize(std::size_t{kTiledMapColumns} * kPlaneBStoredRows);
  return words;
}

// A level whose blocks hold every combination of the flips, both palette
// lines and both priorities, on patterns all over the tileset.
std::vector<std::uint8_t> BusyLayout() {
  std::vector<std::uint8_t> layout = testsupport::RandomBytes(0x7000, 32);
  for (std::size_t i = 0x4000; i < layout.size(); ++i) layout[i] &= 0x1F;
  return layout;
}

struct TReadBack {
  std::vector<TTiledMap> Maps;
  TMapFindings Findings;
  std::vector<TPlaneWords> Words;
};

TReadBack ReadBack(const fs::path& path) {
  TReadBack read;
  read.Maps = ReadTiledMaps(path.string(), read.Findings);
  for (const TTiledMap& map : read.Maps) read.Words.push_back(MapWords(map, read.Findings));
  return read;
}

void ExpectWords(const TPlaneWords& got, const TPlaneWords& want, const std::string& what) {
  ASSERT_EQ(got.A.size(), want.A.size()) << what;
  ASSERT_EQ(got.B.size(), want.B.size()) << what;
  for (const auto& [plane, g, w] : {std::tuple{'A', &got.A, &want.A}, std::tuple{'B', &got.B, &want.B}}) {
    const auto differ = std::mismatch(g->begin(), g->end(), w->begin());
    if (differ.first == g->end()) continue;
    const std::size_t i = std::size_t(differ.first - g->begin());
    ADD_FAILURE() << what << ": plane " << plane << " " << CellPlace(int(i % kTiledMapColumns), int(i / kTiledMapColumns))
                  << std::hex << " is 0x" << *differ.first << ", the layout's 0x" << *differ.second;
  }
}

// The writer's map with each layer's data in `form`: the cells as the
// writer puts them in each layer, written anew.
std::string InForm(const std::vector<std::uint8_t>& layout, std::string tmx, TLayerForm form) {
  const char* encodings[] = {"encoding=\"csv\"", "encoding=\"base64\"", "encoding=\"base64\" compression=\"zlib\"",
                             "encoding=\"base64\" compression=\"gzip\"", "encoding=\"base64\" compression=\"zstd\"", ""};
  const std::vector<std::uint16_t> planeA = LevelLayerWords(layout, TPlane::A);
  const std::vector<std::uint16_t> planeB = LevelLayerWords(layout, TPlane::B);
  for (std::size_t k = 0; k < kTiledLayerNames.size(); ++k) {
    const bool a = kTiledLayerNames[k][5] == 'A';
    const bool high = kTiledLayerNames[k].ends_with("High");
    std::vector<std::uint32_t> cells(kTiledMapCells, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::uint16_t word = (a ? planeA : planeB)[i];
      if (((word & 0x8000) != 0) == high) cells[i] = TiledCell(word);
    }
    const std::size_t layer = tmx.find("name=\"" + std::string(kTiledLayerNames[k]) + "\"");
    const std::size_t start = tmx.find("<data", layer);
    const std::size_t end = tmx.find("</data>", start) + 7;
    tmx.replace(start, end - start, std::string("<data ") + encodings[int(form)] + ">" +
                                        testsupport::LayerData(cells, form) + "</data>");
  }
  return tmx;
}

class TiledRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    level_.Layout = BusyLayout();
    tmx_ = TiledMapText(level_, 7, "rom.bin").Value();
  }
  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_.Path() / name;
    EXPECT_TRUE(testsupport::WriteFileContents(path.string(), std::string_view(text)));
    return path;
  }

  testsupport::TTempDir dir_;
  TLevelData level_;
  std::string tmx_;
};

TEST_F(TiledRoundTrip, TheWritersMapReadsBackAsTheLayoutsWords) {
  const TReadBack read = ReadBack(Write("Level_07.tmx", tmx_));
  ASSERT_EQ(read.Findings.RefusalCount(), 0u) << AllOf(read.Findings.Refusals());
  EXPECT_EQ(read.Findings.NoteCount(), 0u) << AllOf(read.Findings.Notes());
  ASSERT_EQ(read.Maps.size(), 1u);
  EXPECT_EQ(read.Maps[0].Level, 7);
  EXPECT_EQ(read.Maps[0].Tileset.ImagePath, (dir_.Path() / "Level_07_Tileset.png").string());
  ExpectWords(read.Words[0], LayoutWords(level_.Layout), "the writer's map");
}

TEST_F(TiledRoundTrip, TiledsOwnSavesInEveryLayerFormatReadBackAsTheLayoutsWords) {
  struct Form {
    TLayerForm form;
    const char* name;
    const char* tmxMark;   // how Tiled's TMX shows the format
    const char* jsonMark;  // and its JSON
  };
  const Form forms[] = {
      {TLayerForm::Csv, "csv", "<data encoding=\"csv\">", "\"data\":["},
      {TLayerForm::Base64, "base64", "<data encoding=\"base64\">", "\"encoding\":\"base64\""},
      {TLayerForm::Zlib, "zlib", "compression=\"zlib\"", "\"compression\":\"zlib\""},
      {TLayerForm::Gzip, "gzip", "compression=\"gzip\"", "\"compression\":\"gzip\""},
      {TLayerForm::Zstd, "zstd", "compression=\"zstd\"", "\"compression\":\"zstd\""},
  };
  const TPlaneWords want = LayoutWords(level_.Layout);
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    if (form.form == TLayerForm::Zstd && !ZstdLayersReadable()) {
      ADD_FAILURE() << "this build reads no zstd layers: install the Debian package libzstd-dev";
      continue;
    }
    const fs::path in = Write(std::string("in_") + form.name + ".tmx", InForm(level_.Layout, tmx_, form.form));
    const fs::path tmx = dir_.Path() / (std::string("Level_07_") + form.name + ".tmx");
    const fs::path json = dir_.Path() / (std::string("Level_07_") + form.name + ".tmj");
    if (!TiledExport("tmx", in, tmx) || !TiledExport("json", in, json)) return;
    for (const fs::path& saved : {tmx, json}) {
      std::string text = testsupport::ReadFileText(saved.string());
      std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
      std::string mark = saved == tmx ? form.tmxMark : form.jsonMark;
      std::erase_if(mark, [](char c) { return c == ' '; });
      EXPECT_NE(text.find(mark), std::string::npos) << saved << " is not in the format asked for";
      const TReadBack read = ReadBack(saved);
      ASSERT_EQ(read.Findings.RefusalCount(), 0u) << AllOf(read.Findings.Refusals());
      EXPECT_EQ(read.Findings.NoteCount(), 0u) << AllOf(read.Findings.Notes());
      ASSERT_EQ(read.Maps.size(), 1u);
      EXPECT_EQ(read.Maps[0].Level, 7);
      ExpectWords(read.Words[0], want, saved.filename().string());
    }
  }
}

// Edits Tiled keeps as they are: a rotated cell, one in both layers of its
// plane and one below plane B's stored rows are refused naming their cells
// after Tiled saved the map; the flips and lines of the others come back.
TEST_F(TiledRoundTrip, EditsTheConsoleCannotShowAreRefusedAfterTiledSavedThem) {
  std::string csv = InForm(level_.Layout, tmx_, TLayerForm::Csv);
  // The cells of CSV data, counted from the start of a layer's data.
  const auto setCell = [&](const std::string& layer, int column, int row, std::uint32_t value) {
    const std::size_t start = csv.find('>', csv.find("<data", csv.find("name=\"" + layer + "\""))) + 1;
    std::size_t at = start;
    for (int n = 0; n < row * kTiledMapColumns + column; ++n) at = csv.find(',', at) + 1;
    while (csv[at] == '\n') ++at;
    const std::size_t end = csv.find_first_of(",\n<", at);
    csv.replace(at, end - at, std::to_string(value));
  };
  setCell("PlaneA_Low", 1234, 10, 0x20000000u | 5);   // rotated
  setCell("PlaneB_Low", 100, 3, 9);                    // both layers of plane B
  setCell("PlaneB_High", 100, 3, 9);
  setCell("PlaneB_Low", 7, 40, 0x80000000u | 700);     // below plane B's rows
  setCell("PlaneA_High", 5, 0, 0xC0000000u | 1000);    // an edit the console can show
  setCell("PlaneA_Low", 5, 0, 0);
  const fs::path in = Write("edited.tmx", csv);
  const fs::path saved = dir_.Path() / "Level_07.tmx";
  if (!TiledExport("tmx", in, saved)) return;

  const TReadBack read = ReadBack(saved);
  ASSERT_EQ(read.Maps.size(), 1u);
  const std::string where = "'" + saved.string() + "': ";
  const std::vector<std::string> want = {
      where + "cell 1234,10 (x 9872, y 80) of PlaneA_Low is rotated",
      where + "cell 100,3 (x 800, y 24) has a tile in both PlaneB_Low and PlaneB_High",
      where + "cell 7,40 (x 56, y 320) of plane B lies below its 32 stored rows",
  };
  ASSERT_EQ(read.Findings.RefusalCount(), want.size()) << AllOf(read.Findings.Refusals());
  for (std::size_t k = 0; k < want.size(); ++k)
    EXPECT_EQ(read.Findings.Refusals()[k].substr(0, want[k].size()), want[k]) << read.Findings.Refusals()[k];
  EXPECT_EQ(read.Words[0].A[5], 0x8000 | 0x1800 | 0x2000 | (999 - 512));
}

// The demo ROM's levels 2 and 7 with their world, as the program writes
// them, read through the world from another folder.
TEST(TiledWorldRoundTrip, AWorldOfTheProgramReadsBackAsItsLevels) {
  testsupport::TTempDir dir;
  fs::create_directory(dir.Path() / "out");
  const testing::TRunResult r = testing::RunProgram(
      ZARQUEX_BINARY, {"--all", "--levels", "7,2", "--tiled", "-q", "-o", "out", ZARQUEX_DEMO_ROM}, dir.Path().string());
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TReadBack read = ReadBack(dir.Path() / "out" / "Levels.world");
  ASSERT_EQ(read.Findings.RefusalCount(), 0u) << AllOf(read.Findings.Refusals());
  ASSERT_EQ(read.Maps.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const std::uint8_t level = k == 0 ? 2 : 7;
    EXPECT_EQ(read.Maps[k].Level, level);
    EXPECT_EQ(read.Maps[k].Tileset.ImagePath,
              (dir.Path() / "out" / ("Level_0" + std::to_string(level) + "_Tileset.png")).string());
    const TResult<TLevelData> data = ReadLevel(ZARQUEX_DEMO_ROM, level);
    ASSERT_TRUE(data) << data.Cause();
    ExpectWords(read.Words[k], LayoutWords(data->Layout), "level " + std::to_string(level));
  }
}

}  // namespace
}  // namespace zarquex
