// Component benchmarks: each stage of a map run on the demo ROM's level 7.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <random>

#include "bench_support.h"
#include "deflate/adler32.h"
#include "mappicture/map_picture.h"
#include "pngwriter/idat.h"
#include "pngwriter/imagedata.h"
#include "render/vdp.h"
#include "rom/lzhpack.h"
#include "rom/uCompression.h"

namespace zarquex {
namespace {

// The level is loaded on the first call and kept for the rest of the run, so the benchmarks that
// share it fetch it before their timed loops. A ROM that cannot be read throws from that first
// call.
const TLevelData& DemoLevel() {
  static const TLevelData level = bench::LoadDemoLevel(ZARQUEX_DEMO_ROM, 7);
  return level;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, not an
// error.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unpacker is told the length to produce, taken here from the size of the unpacked twin file,
// and the rate counts those unpacked bytes.
void BM_LzhUnpack(benchmark::State& state) {
  const auto packed = ReadFile(std::string(ZARQUEX_TEST_DATA) + "/mixed.lzh");
  const auto size = static_cast<std::uint32_t>(ReadFile(std::string(ZARQUEX_TEST_DATA) + "/mixed.bin").size());
  for (auto _ : state) {
    // Both streams are made anew in every round, so each unpacking reads from the start and writes
    // into an empty destination. Their construction is part of the measured time.
    TMemoryStream source(packed), destination;
    LzhUnpack(source, destination, size);
    benchmark::DoNotOptimize(destination.Data().data());
  }
  state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_LzhUnpack);

// The packer on the independent encoder's streams (text, mixed), by cost
// and greedy: the counters give the stream's size and its ratio to the
// independent encoder's.
void BM_LzhPack(benchmark::State& state) {
  // The argument shown as "mixed" picks the file: 0 reads text, 1 reads mixed.
  const std::string name = state.range(0) == 0 ? "text" : "mixed";
  const bool greedy = state.range(1) != 0;
  const auto data = ReadFile(std::string(ZARQUEX_TEST_DATA) + "/" + name + ".bin");
  const auto independent = ReadFile(std::string(ZARQUEX_TEST_DATA) + "/" + name + ".lzh");
  std::vector<std::uint8_t> packed;
  for (auto _ : state) {
    packed = greedy ? LzhPackGreedy(data) : LzhPack(data);
    benchmark::DoNotOptimize(packed.data());
  }
  state.SetLabel(name + (greedy ? ", greedy" : ", by cost"));
  state.counters["bytes"] = static_cast<double>(packed.size());
  // Below 1 means that our stream is the smaller one: 900 bytes against 1000 give 0.9.
  state.counters["of_independent"] = static_cast<double>(packed.size()) / static_cast<double>(independent.size());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_LzhPack)->ArgNames({"mixed", "greedy"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// A whole 0x7000-byte layout, as an import repacks it (demo level 7),
// against the greedy parse's size.
void BM_LzhPackLayout(benchmark::State& state) {
  const std::vector<std::uint8_t>& layout = DemoLevel().Layout;
  std::vector<std::uint8_t> packed;
  for (auto _ : state) {
    packed = LzhPack(layout);
    benchmark::DoNotOptimize(packed.data());
  }
  state.counters["layout_bytes"] = static_cast<double>(layout.size());
  state.counters["bytes"] = static_cast<double>(packed.size());
  // The greedy parse runs once here, after the loop, so its time is not measured.
  state.counters["of_greedy"] = static_cast<double>(packed.size()) / static_cast<double>(LzhPackGreedy(layout).size());
}
BENCHMARK(BM_LzhPackLayout)->Unit(benchmark::kMillisecond);

void BM_LoadLevel(benchmark::State& state) {
  // Opening the ROM is part of each round, since this calls the loader itself and not the cached
  // DemoLevel().
  for (auto _ : state) benchmark::DoNotOptimize(bench::LoadDemoLevel(ZARQUEX_DEMO_ROM, 7));
}
BENCHMARK(BM_LoadLevel);

// Argument 1 draws plane A, 0 plane B. Items are pixels, kStripSize squared for each strip.
void BM_RenderStrip(benchmark::State& state) {
  const TLevelData& level = DemoLevel();
  const TPalette palette = ConvertPalette(level.Palette);
  auto strip = std::make_unique<TStripBuffer>();
  std::uint16_t s = 0;
  for (auto _ : state) {
    RenderStrip(level.Layout, level.Patterns, palette, s, state.range(0) ? TPlane::A : TPlane::B, *strip);
    // Moves on to the next strip and wraps after the last, so the time is an average over
    // different parts of the map, not that of one strip.
    s = static_cast<std::uint16_t>((s + 1) % kStripCount);
  }
  state.SetItemsProcessed(state.iterations() * kStripSize * kStripSize);
}
BENCHMARK(BM_RenderStrip)->Arg(1)->Arg(0);

// The whole map picture, drawn once and shared by the encoding benchmarks.
const TPNGPicture& MapPicture() {
  static const auto picture = [] {
    auto p = std::make_unique<TPNGPicture>();
    // Must come before the loop, because CopyStrip writes straight into the rows of the picture.
    CreateMapPicture(*p);
    const TLevelData& level = DemoLevel();
    const TPalette palette = ConvertPalette(level.Palette);
    auto strip = std::make_unique<TStripBuffer>();
    for (int s = 0; s < kStripCount; ++s) {
      RenderStrip(level.Layout, level.Patterns, palette, static_cast<std::uint16_t>(s), TPlane::A, *strip);
      // Copied before the next strip is drawn, which lets one buffer serve them all. Black gets
      // alpha 0 here, as alphaInColours stays false.
      bench::CopyStrip(*strip, s, *p);
    }
    return p;
  }();
  return *picture;
}

// The source is described once outside the loop, and the sink only counts, so no time goes into
// storing scanlines.
void BM_RowEncoding(benchmark::State& state) {
  TImageDataSource source;
  TChunkIDAT::DescribeImageData(MapPicture(), source);
  for (auto _ : state) {
    bench::TCollectingSink sink(false);
    EncodeImageData(source, sink);
    benchmark::DoNotOptimize(sink.Count());
  }
  // One pass counts as 512 * 131073 = 67,109,376 bytes. The figure is written out, so it does not
  // follow a change in the picture's size.
  state.SetBytesProcessed(state.iterations() * 512 * 131073);
}
BENCHMARK(BM_RowEncoding)->Unit(benchmark::kMillisecond);

// Image data of the map at level 9: one zlib stream, then blocks on 1, 2 and
// all hardware threads (0).
void BM_MapImageData(benchmark::State& state) {
  TImageDataSource source;
  TChunkIDAT::DescribeImageData(MapPicture(), source);
  source.CompressionThreads = static_cast<unsigned>(state.range(0));
  for (auto _ : state) {
    // Counts the output without storing it, which keeps memory growth out of the timing.
    bench::TCountingStream out;
    WriteImageData(source, out);
    state.counters["bytes"] = static_cast<double>(out.Size());
  }
  state.SetBytesProcessed(state.iterations() * 512 * 131073);
}
// Real time is needed because the work may run on other threads, whose CPU time the benchmark's
// own thread does not show.
BENCHMARK(BM_MapImageData)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The block deflater's checksum over one of its blocks: zlib's and ours.
const std::vector<std::uint8_t>& ChecksumBlock() {
  static const std::vector<std::uint8_t> block = [] {
    // The fixed seed gives the same 1,048,576 bytes in every run, and both checksums read this one
    // block, so their rates can be compared.
    std::mt19937 random(1);
    std::vector<std::uint8_t> bytes(std::size_t{1} << 20);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
  }();
  return block;
}

void BM_Adler32Zlib(benchmark::State& state) {
  const std::vector<std::uint8_t>& block = ChecksumBlock();
  // An Adler-32 sum starts from 1, the value for no data. BM_Adler32 passes the same start.
  for (auto _ : state) benchmark::DoNotOptimize(adler32(1, block.data(), static_cast<uInt>(block.size())));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_Adler32Zlib);

void BM_Adler32(benchmark::State& state) {
  const std::vector<std::uint8_t>& block = ChecksumBlock();
  for (auto _ : state) benchmark::DoNotOptimize(Adler32(1, block));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_Adler32);

}  // namespace
}  // namespace zarquex
