// zarquex-mapbench [ROM [LEVEL [PLANE]]] [--runs N]
//
// The whole map job as a user runs it (wall time and peak memory of the
// program), side by side with plain single-threaded zlib level 9 over the
// same run's scanline bytes, and the time of each phase measured in process;
// then the same map with --indexed against the 16-bit picture, time and
// file size. PLANE may be AB, the composite. Defaults: the demo ROM of this
// build, level 7, plane A, 3 runs; medians are reported.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "app/arguments.h"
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

TPhases MeasurePhases(const std::string& romPath, std::uint8_t level, TMapPlanes planes,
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
  auto front = std::make_unique<TStripBuffer>();
  for (int s = 0; s < kStripCount; ++s) {
    DrawMapStrip(data, palette, planes, s, strip, front.get());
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

// A fresh directory for the pictures of the program's runs.
std::string MakeOutputDirectory() {
  char pattern[] = "/tmp/zarquex-mapbench-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  return made != nullptr ? std::string(made) : std::string(".");
}

std::uint64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The program's runs of one kind: median wall time, largest peak memory,
// and the size of the picture written.
struct TJobFigures {
  std::vector<std::string> Options;
  std::vector<double> Walls;
  double Wall = 0, PeakMegabytes = 0;
  std::uint64_t FileBytes = 0;
};

// Runs each kind of job in turn, `runs` rounds, so that a change in the
// machine's load falls on every kind alike.
bool RunJobs(std::vector<TJobFigures*> kinds, const std::string& romPath, const std::string& levelText,
             const std::string& plane, int runs, const std::string& outputDir) {
  const std::string picture = outputDir + "/" + MapFileName(ParseLevel(levelText), ChoosePlane(plane).Name);
  for (int r = 0; r < runs; ++r) {
    for (TJobFigures* figures : kinds) {
      std::vector<std::string> args{ZARQUEX_PROGRAM, "-o", outputDir};
      args.insert(args.end(), figures->Options.begin(), figures->Options.end());
      args.insert(args.end(), {romPath, levelText, plane});
      const TProcessRun job = RunProgram(args);
      if (job.Status != 0) {
        std::fprintf(stderr, "zarquex-mapbench: the program failed with status %d\n", job.Status);
        return false;
      }
      figures->Walls.push_back(job.Wall);
      figures->PeakMegabytes = std::max(figures->PeakMegabytes, job.PeakMegabytes);
      figures->FileBytes = FileSize(picture);
      std::remove(picture.c_str());
    }
  }
  for (TJobFigures* figures : kinds) figures->Wall = Median(figures->Walls);
  return true;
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
  const std::uint8_t level = ParseLevel(levelText);

  std::vector<double> unpack, render, encode, deflate, zlibWall;
  std::uint64_t idatBytes = 0, zlibBytes = 0, scanlineBytes = 0;
  // The program runs first, while this process is still small: a forked
  // child counts its parent's resident pages until it starts the program,
  // and the in-process phases below leave this process far larger.
  const std::string outputDir = MakeOutputDirectory();
  TJobFigures full, indexed;
  indexed.Options = {"--indexed"};
  if (!RunJobs({&full, &indexed}, romPath, levelText, plane, runs, outputDir)) return 1;
  ::rmdir(outputDir.c_str());
  for (int r = 0; r < runs; ++r) {
    std::vector<std::uint8_t> scanlines;
    TPhases p = MeasurePhases(romPath, level, ChoosePlane(plane).Planes, &scanlines);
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

  const double job = full.Wall, zlib9 = Median(zlibWall), peak = full.PeakMegabytes;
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
  std::printf("--indexed against the 16-bit picture (whole program, medians):\n");
  std::printf("  16-bit job                        %8.3f s   %9llu bytes\n", full.Wall,
              static_cast<unsigned long long>(full.FileBytes));
  std::printf("  --indexed job                     %8.3f s   %9llu bytes   peak %.1f MB\n", indexed.Wall,
              static_cast<unsigned long long>(indexed.FileBytes), indexed.PeakMegabytes);
  std::printf("ratio --indexed / 16-bit, time      %8.3f     (target <= 0.4)\n", indexed.Wall / full.Wall);
  std::printf("ratio --indexed / 16-bit, size      %8.3f     (target <= 0.333; never above 0.5)\n",
              static_cast<double>(indexed.FileBytes) / static_cast<double>(full.FileBytes));
  return 0;
}
