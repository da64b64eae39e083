// zarquex-mapbench [ROM [LEVEL [PLANE]]] [--runs N]
//
// The whole map job as a user runs it (wall time and peak memory of the
// program), side by side with plain single-threaded zlib level 9 over the
// same run's scanline bytes, and the time of each phase measured in process.
// Defaults: the demo ROM of this build, level 7, plane A, 3 runs; medians
// are reported.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "app/extract_map.h"
#include "bench_support.h"
#include "pngwriter/idat.h"
#include "pngwriter/imagedata.h"
#include "render/vdp.h"

namespace {

using namespace zarquex;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct TProcessRun {
  double Wall = 0;
  double PeakMegabytes = 0;
  int Status = -1;
};

// Runs the program with its standard output thrown away; peak memory is
// the kernel's account of the child's largest resident set.
TProcessRun RunProgram(const std::vector<std::string>& args) {
  TProcessRun run;
  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.Wall = Seconds(start);
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct TPhases {
  double Unpack = 0, RenderAndCopy = 0, RowEncoding = 0, EncodeAndDeflate = 0;
  std::uint64_t IdatBytes = 0;
};

TPhases MeasurePhases(const std::string& romPath, std::uint8_t level, const std::string& plane,
                      std::vector<std::uint8_t>* scanlines) {
  TPhases phases;
  auto start = Clock::now();
  const TLevelData data = bench::LoadDemoLevel(romPath, level);
  const TPalette palette = ConvertPalette(data.Palette);
  phases.Unpack = Seconds(start);

  start = Clock::now();
  TPNGPicture picture;
  CreateMapPicture(picture);
  TStripBuffer& strip = StripBuffer();
  for (int s = 0; s < kStripCount; ++s) {
    std::fill(strip.begin(), strip.end(), RgbValue{0});
    RenderStrip(data.Layout, data.Patterns, palette, static_cast<std::uint16_t>(s), plane, strip);
    CopyStrip(strip, s, picture);
  }
  phases.RenderAndCopy = Seconds(start);

  TImageDataSource source;
  TChunkIDAT::DescribeImageData(picture, source);
  start = Clock::now();
  bench::TCollectingSink counter(false);
  EncodeImageData(source, counter);
  phases.RowEncoding = Seconds(start);

  start = Clock::now();
  TMemoryStream idat;
  WriteImageData(source, idat);
  phases.EncodeAndDeflate = Seconds(start);
  // The IDAT run is framed in 12 bytes per chunk around the zlib stream.
  const auto chunkSize = static_cast<std::uint64_t>(picture.IdatChunkSize);
  const std::uint64_t chunks = (idat.Size() + chunkSize + 11) / (chunkSize + 12);
  phases.IdatBytes = idat.Size() - 12 * chunks;

  if (scanlines) {
    bench::TCollectingSink keeper(true);
    EncodeImageData(source, keeper);
    *scanlines = keeper.Bytes();
  }
  return phases;
}

}  // namespace

int main(int argc, char** argv) {
  std::string romPath = ZARQUEX_DEMO_ROM;
  std::string levelText = "7", plane = "A";
  int runs = 3;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() > 0) romPath = positional[0];
  if (positional.size() > 1) levelText = positional[1];
  if (positional.size() > 2) plane = positional[2];
  const auto level = static_cast<std::uint8_t>(std::atoi(levelText.c_str()));

  std::vector<double> jobWall, jobPeak, unpack, render, encode, deflate, zlibWall;
  std::uint64_t idatBytes = 0, zlibBytes = 0, scanlineBytes = 0;
  // The program runs first, while this process is still small: a forked
  // child counts its parent's resident pages until it starts the program,
  // and the in-process phases below leave this process far larger.
  for (int r = 0; r < runs; ++r) {
    TProcessRun job = RunProgram({ZARQUEX_PROGRAM, romPath, levelText, plane});
    if (job.Status != 0) {
      std::fprintf(stderr, "zarquex-mapbench: the program failed with status %d\n", job.Status);
      return 1;
    }
    jobWall.push_back(job.Wall);
    jobPeak.push_back(job.PeakMegabytes);
  }
  for (int r = 0; r < runs; ++r) {
    std::vector<std::uint8_t> scanlines;
    TPhases p = MeasurePhases(romPath, level, plane, &scanlines);
    unpack.push_back(p.Unpack);
    render.push_back(p.RenderAndCopy);
    encode.push_back(p.RowEncoding);
    deflate.push_back(p.EncodeAndDeflate - p.RowEncoding);
    idatBytes = p.IdatBytes;

    // The baseline is timed in every run too, so that both sides of the
    // ratio are medians of the same number of runs.
    scanlineBytes = scanlines.size();
    std::vector<std::uint8_t> packed(compressBound(scanlines.size()));
    uLongf packedSize = packed.size();
    const auto start = Clock::now();
    compress2(packed.data(), &packedSize, scanlines.data(), scanlines.size(), 9);
    zlibWall.push_back(Seconds(start));
    zlibBytes = packedSize;
  }

  const double job = Median(jobWall), zlib9 = Median(zlibWall), peak = *std::max_element(jobPeak.begin(), jobPeak.end());
  std::printf("map job: zarquex %s %s %s, %d runs, %u hardware threads\n", romPath.c_str(), levelText.c_str(),
              plane.c_str(), runs, std::thread::hardware_concurrency());
  std::printf("  whole job (median wall)           %8.3f s\n", job);
  std::printf("  peak memory (largest run)         %8.1f MB   (target <= 48 MB)\n", peak);
  std::printf("phases in process (medians):\n");
  std::printf("  unpack                            %8.3f s\n", Median(unpack));
  std::printf("  render and pixel copy             %8.3f s\n", Median(render));
  std::printf("  row encoding                      %8.3f s\n", Median(encode));
  std::printf("  deflate (all threads)             %8.3f s\n", Median(deflate));
  std::printf("zlib level 9, one thread, the same %llu scanline bytes:\n", static_cast<unsigned long long>(scanlineBytes));
  std::printf("  time                              %8.3f s\n", zlib9);
  std::printf("  compressed                        %8llu bytes\n", static_cast<unsigned long long>(zlibBytes));
  std::printf("  zarquex's image data              %8llu bytes\n", static_cast<unsigned long long>(idatBytes));
  std::printf("ratio whole job / zlib level 9      %8.3f     (target <= 0.5)\n", job / zlib9);
  std::printf("ratio deflate phase / zlib level 9  %8.3f     (1 / threads at best)\n", Median(deflate) / zlib9);
  std::printf("size ratio zarquex / zlib level 9   %8.4f     (target <= 1.02)\n",
              static_cast<double>(idatBytes) / static_cast<double>(zlibBytes));
  return 0;
}
