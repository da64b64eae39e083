// The demo ROM's level 7 as a Tiled map: written (--tiled's text) and read
// back into words, the two sides of an edit in Tiled.
#include <benchmark/benchmark.h>

#include "tiled/tiled_map.h"
#include "bench_support.h"
#include "tiled/map_cells.h"
#include "tiled/map_reader.h"

namespace zarquex {
namespace {

const TLevelData& Level7() {
  static const TLevelData level = bench::LoadDemoLevel(ZARQUEX_DEMO_ROM, 7);
  return level;
}

void BM_TiledMapWrite(benchmark::State& state) {
  for (auto _ : state) {
    const std::string text = TiledMapText(Level7(), 7, "demo.rom");
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_TiledMapWrite)->Unit(benchmark::kMillisecond);

void BM_TiledMapRead(benchmark::State& state) {
  const std::string text = TiledMapText(Level7(), 7, "demo.rom");
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (auto _ : state) {
    TMapFindings findings;
    const std::optional<TTiledMap> map = ParseTiledMap(bytes, "Level_07.tmx", findings);
    if (!map) {
      state.SkipWithError("the map was refused");
      return;
    }
    const TPlaneWords words = MapWords(*map, findings);
    benchmark::DoNotOptimize(words.A.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TiledMapRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarquex
