// An import of the demo ROM's level 7 side by side with the --tiled export
// of it, the two ends of an edit in Tiled, each as a run does it from and
// to disk: the export writes the map and its tileset; the import reads an
// edited map (60 cells changed, so that the layout is rebuilt and packed
// again) and the ROM, and saves the new ROM.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include <unistd.h>

#include "bench_support.h"
#include "levelimport/level_import.h"
#include "output/saved_file.h"
#include "tiled/map_cells.h"
#include "tiled/map_reader.h"
#include "tiled/tiled_map.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;

const TLevelData& Level7() {
  static const TLevelData level = bench::LoadDemoLevel(ZARQUEX_DEMO_ROM, 7);
  return level;
}

// A folder of its own for the benchmark's files, gone at the end.
struct TBenchFolder {
  fs::path Path = fs::temp_directory_path() / ("zarquex-bench-import-" + std::to_string(::getpid()));
  TBenchFolder() { fs::create_directories(Path); }
  ~TBenchFolder() {
    std::error_code ignored;
    fs::remove_all(Path, ignored);
  }
  TOutputPlace Place() const { return TOutputPlace{Path.string() + "/", TFallBack::None}; }
};

void BM_TiledExport(benchmark::State& state) {
  const TBenchFolder folder;
  for (auto _ : state) {
    const TResult<TSavedTiledMap> saved = SaveTiledMap(Level7(), 7, "demo.rom", folder.Place(), TPictureJob{});
    if (!saved) {
      state.SkipWithError(saved.Cause().c_str());
      return;
    }
  }
}
BENCHMARK(BM_TiledExport)->Unit(benchmark::kMillisecond)->UseRealTime();

// Level 7's map with 60 cells of plane A given other tiles, as CSV.
std::string EditedMap() {
  const std::string tmx = TiledMapText(Level7(), 7, "demo.rom").Value();
  TMapFindings findings;
  std::optional<TTiledMap> map =
      ParseTiledMap(std::span(reinterpret_cast<const std::uint8_t*>(tmx.data()), tmx.size()), "Level_07.tmx", findings);
  if (!map) return {};
  std::mt19937 random(7);
  for (int edit = 0; edit < 60; ++edit) {
    const std::size_t cell = std::size_t(random() % 64) * kTiledMapColumns + 40 + 31 * std::size_t(edit);
    map->Layers[static_cast<std::size_t>(TTiledLayer::PlaneAHigh)][cell] = 0;
    map->Layers[static_cast<std::size_t>(TTiledLayer::PlaneALow)][cell] = static_cast<std::uint32_t>(1 + random() % 1024);
  }
  std::string edited = tmx;
  for (std::size_t k = 0; k < kTiledLayerNames.size(); ++k) {
    std::string csv = "<data encoding=\"csv\">\n";
    const std::vector<std::uint32_t>& cells = map->Layers[k];
    for (std::size_t i = 0; i < cells.size(); ++i) {
      csv += std::to_string(cells[i]);
      if (i + 1 != cells.size()) csv += (i + 1) % kTiledMapColumns == 0 ? ",\n" : ",";
    }
    csv += "\n</data>";
    const std::size_t layer = edited.find("name=\"" + std::string(kTiledLayerNames[k]) + "\"");
    const std::size_t start = edited.find("<data", layer);
    const std::size_t end = edited.find("</data>", start) + 7;
    edited.replace(start, end - start, csv);
  }
  return edited;
}

void BM_Import(benchmark::State& state) {
  const TBenchFolder folder;
  const std::string map = (folder.Path / "Level_07.tmx").string();
  std::ofstream(map, std::ios::binary) << EditedMap();
  const TImportRun run{{map}, ZARQUEX_DEMO_ROM, (folder.Path / "new.rom").string()};
  for (auto _ : state) {
    const TResult<TImportReport> report = ImportLevels(run);
    if (!report || report->Findings.RefusalCount() != 0 || report->Levels.size() != 1 ||
        !report->Levels.front().LayoutChanged) {
      state.SkipWithError("the edited map did not import");
      return;
    }
  }
}
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zarquex
