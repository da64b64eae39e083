// zarquex-mapbench [ROM [LEVEL [PLANE]]] [--runs N] [--priority low|high]
// zarquex-mapbench --all [ROM] [--runs N]
// zarquex-mapbench --set [DEMO-ROM] [--runs N] [--no-zlib]
//
// Both encoders of the map's image data side by side, in turn in every
// round: the encoder made for tile maps (the default) and zlib level 9
// (--zlib).
//
// The whole map job as a user runs it (wall time, CPU time and peak memory
// of the program, on all cores and pinned to one), side by side with plain
// single-threaded zlib level 9 over the same run's scanline bytes; the time
// of each phase measured in process; the job's serial part (the time during
// which only one thread works), from which the wall time on more cores is
// projected;
// then the same map with --indexed against the 16-bit picture, time and
// file size. PLANE may be AB, the composite; --priority draws one layer
// (the program's option of that name). Defaults: the demo ROM of this
// build, level 7, plane A, 3 runs; medians are reported. With --all, the
// whole game in one run against the 24 single runs and against zlib level 9
// over the 24 maps (see RunGameBench). With --set, the map encoder
// against zlib level 9 map by map over busy levels made to be hard for it
// (see RunSetBench); --no-zlib leaves zlib's runs out.
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/arguments.h"
#include "app/output_place.h"
#include "bench_support.h"
#include "deflate/deflate_blocks.h"
#include "deflate/tile_deflate.h"
#include "mappicture/map_drawing.h"
#include "mappicture/map_picture.h"
#include "mappicture/map_save.h"
#include "platform/processors.h"
#include "pngwriter/idat.h"
#include "pngwriter/idat_chunker.h"
#include "pngwriter/imagedata.h"
#include "render/vdp.h"

namespace {

using namespace zarquex;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
double Seconds(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double>(end - start).count();
}
double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

struct TProcessRun {
  double Wall = 0;
  double Cpu = 0;  // user and system time of all its threads
  double PeakMegabytes = 0;
  int Status = -1;
};

constexpr int kFree = -1;  // a run the system may put on any core

// Keeps the calling process and the threads it starts on one core, as
// `taskset -c CORE` does; ends the process where the system refuses.
void PinToCore(int core) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) ::_exit(126);
}

// Runs the program with its standard output thrown away; peak memory is
// the kernel's account of the child's largest resident set. A `core` keeps
// the program and all its threads on that core.
TProcessRun RunProgram(const std::vector<std::string>& args, int core) {
  TProcessRun run;
  const auto start = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (core != kFree) PinToCore(core);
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
  run.Cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct TPhases {
  double Unpack = 0, RenderAndCopy = 0, RowEncoding = 0, EncodeAndDeflate = 0;
  std::uint64_t IdatBytes = 0;
};

// The map measured: its planes and, with --priority, its layer.
struct TMapView {
  TMapPlanes Planes = TMapPlanes::A;
  std::optional<TPriority> Layer;
};

TPhases MeasurePhases(const std::string& romPath, std::uint8_t level, TMapView view,
                      std::vector<std::uint8_t>* scanlines, TDeflateEngine engine = TDeflateEngine::TileMap) {
  const TMapPlanes planes = view.Planes;
  TPhases phases;
  auto start = Clock::now();
  const TLevelData data = bench::LoadDemoLevel(romPath, level);
  const TPalette palette = ConvertPalette(data.Palette);
  phases.Unpack = Seconds(start);

  start = Clock::now();
  TMapDrawing(data, palette, planes, nullptr, {}, view.Layer).DrawRemainingBands();
  phases.RenderAndCopy = Seconds(start);

  // Drawn once more, whole into a picture that keeps it, so that the
  // encoding and deflating below are measured apart from the drawing.
  TPNGPicture picture;
  CreateMapPicture(picture, TImageMemory::Kept, engine);
  TStripBuffers strip(1);
  for (int s = 0; s < kStripCount; ++s) {
    DrawMapStrip(data, palette, planes, s, strip.front(), view.Layer);
    bench::CopyStrip(strip.front(), s, picture, DrawnAsConsole(planes, view.Layer));
  }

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

struct TPipelineRun {
  double Wall = 0;
  double Serial = 0;      // time during which exactly one thread worked
  double Head = 0;        // until the first block started
  double FeederWork = 0;  // time the drawing and encoding thread worked, waits left out
  std::size_t Blocks = 0, FeederBlocks = 0;  // of them deflated by the drawing thread
};

// The job as the program does it, ROM to image data, in process: the map
// drawn band by band while its blocks are deflated on every hardware
// thread. The feeding thread works from start to end except while it
// waits for a block; a worker works while it deflates a block. Counting
// the working threads at every moment gives the serial part.
// When the blocks of one save were deflated, and when the feeding thread
// waited for them or deflated one itself.
class TDeflateTimeline final : public TDeflateWatcher {
 public:
  struct TSpan {
    Clock::time_point Start, End;
  };

  void BlockDeflated(std::size_t block, Clock::time_point start, Clock::time_point end) override {
    const std::lock_guard lock(mutex_);
    if (Blocks.size() <= block) Blocks.resize(block + 1);
    Blocks[block] = {start, end};
    if (std::this_thread::get_id() == feeder_) ++FeederBlocks;
  }
  void FeederAside(Clock::time_point start, Clock::time_point end) override {
    const std::lock_guard lock(mutex_);
    Waits.push_back({start, end});
  }

  std::vector<TSpan> Blocks;     // in stream order
  std::vector<TSpan> Waits;      // the feeding thread waiting for the oldest block, or deflating one itself
  std::size_t FeederBlocks = 0;  // blocks the feeding thread deflated itself

 private:
  std::thread::id feeder_ = std::this_thread::get_id();  // made on the feeding thread
  std::mutex mutex_;
};

TPipelineRun MeasurePipeline(const std::string& romPath, std::uint8_t level, TMapView view, TDeflateEngine engine) {
  TDeflateTimeline timeline;
  const auto start = Clock::now();
  const TLevelData data = bench::LoadDemoLevel(romPath, level);
  const TPalette palette = ConvertPalette(data.Palette);
  TPNGPicture picture;
  CreateMapPicture(picture, TImageMemory::Lent, engine);
  TMapDrawing drawing(data, palette, view.Planes, nullptr, {}, view.Layer);
  picture.RowSource = &drawing;
  TImageDataSource source;
  TChunkIDAT::DescribeImageData(picture, source);
  bench::TCountingStream idat;
  WriteImageData(source, idat, &timeline);
  const auto end = Clock::now();

  std::vector<std::pair<Clock::time_point, int>> changes{{start, +1}, {end, -1}};
  double waited = 0;
  for (const auto& w : timeline.Waits) {
    changes.emplace_back(w.Start, -1);
    changes.emplace_back(w.End, +1);
    waited += Seconds(w.Start, w.End);
  }
  for (const auto& b : timeline.Blocks) {
    changes.emplace_back(b.Start, +1);
    changes.emplace_back(b.End, -1);
  }
  std::sort(changes.begin(), changes.end());
  TPipelineRun run;
  int working = 0;
  for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
    working += changes[i].second;
    if (working == 1) run.Serial += Seconds(changes[i].first, changes[i + 1].first);
  }
  if (!timeline.Blocks.empty()) run.Head = Seconds(start, timeline.Blocks.front().Start);
  run.Wall = Seconds(start, end);
  run.FeederWork = run.Wall - waited;
  run.Blocks = timeline.Blocks.size();
  run.FeederBlocks = timeline.FeederBlocks;
  return run;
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

// The job's scanline bytes, written to `path` by a child process, so that
// this process stays as small as it is for the program's runs.
bool WriteScanlines(const std::string& romPath, std::uint8_t level, TMapView planes, const std::string& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<std::uint8_t> scanlines;
    MeasurePhases(romPath, level, planes, &scanlines);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(scanlines.data(), 1, scanlines.size(), file) == scanlines.size();
    const bool closed = file != nullptr && std::fclose(file) == 0;
    ::_exit(written && closed ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An encoder's run over the scanlines of a file, in a child process of its
// own like the program's runs, pinned like them where asked: the time of
// the encoding alone, and the bytes it wrote.
struct TEncoderRun {
  double Wall = 0, Cpu = 0;
  std::uint64_t Bytes = 0, Input = 0;
  bool Done = false;
};

// Times `work` into run.Wall and run.Cpu.
template <class TWork>
void Timed(TEncoderRun& run, TWork work) {
  const auto start = Clock::now();
  const double cpuStart = ThreadCpuSeconds();
  work();
  run.Cpu = ThreadCpuSeconds() - cpuStart;
  run.Wall = Seconds(start);
}

// Reads the file in a child and has encode(input, run) encode it, timing
// the encoding itself with Timed and setting run.Bytes and run.Done.
template <class TEncode>
TEncoderRun RunEncoderInChild(const std::string& path, int core, TEncode encode) {
  int results[2];
  TEncoderRun run;
  if (::pipe(results) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(results[0]);
    if (core != kFree) PinToCore(core);
    std::vector<std::uint8_t> input;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      std::uint8_t buffer[1 << 16];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) input.insert(input.end(), buffer, buffer + n);
      std::fclose(file);
    }
    TEncoderRun child;
    encode(input, child);
    child.Input = input.size();
    child.Done = child.Done && !input.empty();
    const bool sent = ::write(results[1], &child, sizeof child) == static_cast<ssize_t>(sizeof child);
    ::_exit(sent ? 0 : 1);
  }
  ::close(results[1]);
  if (pid > 0 && ::read(results[0], &run, sizeof run) != static_cast<ssize_t>(sizeof run)) run = {};
  ::close(results[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  return run;
}

// Plain single-threaded zlib level 9 (compress2).
TEncoderRun RunZlib(const std::string& path, int core) {
  return RunEncoderInChild(path, core, [](const std::vector<std::uint8_t>& input, TEncoderRun& run) {
    std::vector<std::uint8_t> packed(compressBound(input.size()));
    uLongf packedSize = packed.size();
    Timed(run, [&] { run.Done = compress2(packed.data(), &packedSize, input.data(), input.size(), 9) == Z_OK; });
    run.Bytes = packedSize;
  });
}

// The tile-map encoder alone, single-threaded, in fixed blocks as the
// program cuts them: the zlib stream's bytes, without the IDAT framing.
// The layout is the 16-bit map's unless one is given.
TEncoderRun RunTileEncoder(const std::string& path, int core,
                           TTileLayout layout = TileLayoutFor(static_cast<std::size_t>(kMapWidth) * 8, 64)) {
  return RunEncoderInChild(path, core, [layout](const std::vector<std::uint8_t>& input, TEncoderRun& run) {
    TBlockCoder coder;
    coder.Engine = TDeflateEngine::TileMap;
    coder.Layout = layout;
    bench::TCountingStream idat;
    Timed(run, [&] {
      TIdatChunker chunker(idat, 65535);
      TBlockDeflater deflater(idat, 9, chunker, 1, kDeflateBlockSize, coder);
      deflater.Feed(input);
      deflater.Finish();
    });
    const std::uint64_t chunks = (idat.Size() + 65535 + 11) / (65535 + 12);
    run.Bytes = idat.Size() - 12 * chunks;
    run.Done = !idat.Failed();
  });
}

// The runs of one kind, the program's or zlib's: median wall and CPU time,
// largest peak memory, and the size of the picture or stream written.
struct TJobFigures {
  std::vector<std::string> Options;
  int Core = kFree;     // the core it is pinned to
  bool Zlib = false;    // zlib level 9 over the scanlines, not the program
  bool Tiles = false;   // the tile-map encoder alone over the scanlines
  std::vector<double> Walls, Cpus;
  double Wall = 0, Cpu = 0, PeakMegabytes = 0;
  std::uint64_t FileBytes = 0, InputBytes = 0;
};

// Runs each kind in turn, `runs` rounds, so that a change in the machine's
// load falls on every kind alike.
bool RunJobs(std::vector<TJobFigures*> kinds, const std::string& romPath, const std::string& levelText,
             const std::string& plane, std::optional<TPriority> layer, int runs, const std::string& outputDir,
             const std::string& scanlines) {
  const std::string picture =
      outputDir + "/" + MapFileName(TMapArguments{romPath, ParseLevel(levelText), ChoosePlane(plane), layer});
  for (int r = 0; r < runs; ++r) {
    for (TJobFigures* figures : kinds) {
      if (figures->Zlib || figures->Tiles) {
        const TEncoderRun zlib = figures->Zlib ? RunZlib(scanlines, figures->Core) : RunTileEncoder(scanlines, figures->Core);
        if (!zlib.Done) {
          std::fprintf(stderr, "zarquex-mapbench: zlib's run over the scanlines failed\n");
          return false;
        }
        figures->Walls.push_back(zlib.Wall);
        figures->Cpus.push_back(zlib.Cpu);
        figures->FileBytes = zlib.Bytes;
        figures->InputBytes = zlib.Input;
        continue;
      }
      std::vector<std::string> args{ZARQUEX_PROGRAM, "-o", outputDir};
      if (layer) args.insert(args.end(), {"--priority", *layer == TPriority::Low ? "low" : "high"});
      args.insert(args.end(), figures->Options.begin(), figures->Options.end());
      args.insert(args.end(), {romPath, levelText, plane});
      const TProcessRun job = RunProgram(args, figures->Core);
      if (job.Status != 0) {
        std::fprintf(stderr, "zarquex-mapbench: the program failed with status %d\n", job.Status);
        return false;
      }
      figures->Walls.push_back(job.Wall);
      figures->Cpus.push_back(job.Cpu);
      figures->PeakMegabytes = std::max(figures->PeakMegabytes, job.PeakMegabytes);
      figures->FileBytes = FileSize(picture);
      std::remove(picture.c_str());
    }
  }
  for (TJobFigures* figures : kinds) {
    figures->Wall = Median(figures->Walls);
    figures->Cpu = Median(figures->Cpus);
  }
  return true;
}

// What making pictures durable costs the program: files of `sizes` bytes
// written into `dir` one after another and closed, against the same with
// each file synced before its close and the folder synced after, as every
// save does. Each round starts from a synced disk; the median of `runs`
// rounds, in seconds. --all syncs its pictures on several threads at once,
// so for it this is an upper bound.
double SyncCost(const std::string& dir, const std::vector<std::uint64_t>& sizes, int runs) {
  const std::string path = dir + "/durability.bin";
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 0;
  const std::vector<char> bytes(static_cast<std::size_t>(*std::max_element(sizes.begin(), sizes.end())), 'z');
  auto writeAll = [&](bool durable) {
    ::sync();
    const Clock::time_point start = Clock::now();
    for (const std::uint64_t size : sizes) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) return 0.0;
      for (std::uint64_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes.data() + done, static_cast<std::size_t>(size - done));
        if (n <= 0) break;
        done += static_cast<std::uint64_t>(n);
      }
      if (durable) ::fsync(fd);
      ::close(fd);
      if (durable) ::fsync(folder);
      ::unlink(path.c_str());
    }
    return Seconds(start);
  };
  std::vector<double> costs;
  for (int r = 0; r < runs; ++r) costs.push_back(writeAll(true) - writeAll(false));
  ::close(folder);
  return Median(costs);
}

// The whole game: `--all` against the same 24 maps drawn by 24 single runs
// one after another, and against plain zlib level 9 over each map's
// scanlines, one after another. Each round runs the three in turn, so that
// a change in the machine's load falls on all of them alike.
int RunGameBench(const std::string& romPath, int runs) {
  const std::string outputDir = MakeOutputDirectory();
  const std::string scanlinePath = outputDir + "/scanlines.bin";
  std::vector<double> all, allCpu, singles, singlesCpu, zlib, toSingles, toZlib;
  double allPeak = 0, singlePeak = 0;
  for (int r = 0; r < runs; ++r) {
    const TProcessRun game = RunProgram({ZARQUEX_PROGRAM, "-q", "--all", "-o", outputDir, romPath}, kFree);
    if (game.Status != 0) {
      std::fprintf(stderr, "zarquex-mapbench: --all failed with status %d\n", game.Status);
      return 1;
    }
    all.push_back(game.Wall);
    allCpu.push_back(game.Cpu);
    allPeak = std::max(allPeak, game.PeakMegabytes);
    double singleSum = 0, singleCpuSum = 0, zlibSum = 0;
    for (int level = 1; level <= 8; ++level) {
      for (const char* plane : {"A", "B", "AB"}) {
        const TProcessRun one = RunProgram({ZARQUEX_PROGRAM, "-o", outputDir, romPath, std::to_string(level), plane}, kFree);
        if (one.Status != 0) {
          std::fprintf(stderr, "zarquex-mapbench: level %d plane %s failed with status %d\n", level, plane, one.Status);
          return 1;
        }
        singleSum += one.Wall;
        singleCpuSum += one.Cpu;
        singlePeak = std::max(singlePeak, one.PeakMegabytes);
        if (!WriteScanlines(romPath, static_cast<std::uint8_t>(level), TMapView{ChoosePlane(plane).Planes, {}}, scanlinePath)) {
          std::fprintf(stderr, "zarquex-mapbench: cannot write the scanlines to %s\n", scanlinePath.c_str());
          return 1;
        }
        const TEncoderRun packed = RunZlib(scanlinePath, kFree);
        if (!packed.Done) {
          std::fprintf(stderr, "zarquex-mapbench: zlib's run over the scanlines failed\n");
          return 1;
        }
        zlibSum += packed.Wall;
      }
    }
    singles.push_back(singleSum);
    singlesCpu.push_back(singleCpuSum);
    zlib.push_back(zlibSum);
    toSingles.push_back(game.Wall / singleSum);
    toZlib.push_back(game.Wall / zlibSum);
    std::printf("round %d: --all %.3f s, 24 single runs %.3f s, zlib level 9 %.3f s\n", r + 1, game.Wall, singleSum,
                zlibSum);
  }
  std::remove(scanlinePath.c_str());
  std::vector<std::uint64_t> sizes;
  for (int level = 1; level <= 8; ++level) {
    for (const char* plane : {"A", "B", "AB"}) {
      const std::string picture = outputDir + "/" + MapFileName(static_cast<std::uint8_t>(level), ChoosePlane(plane).Name);
      sizes.push_back(FileSize(picture));
    }
  }
  const double syncCost = SyncCost(outputDir, sizes, runs);
  for (int level = 1; level <= 8; ++level) {
    for (const char* plane : {"A", "B", "AB"}) {
      std::remove((outputDir + "/" + MapFileName(static_cast<std::uint8_t>(level), ChoosePlane(plane).Name)).c_str());
    }
  }
  ::rmdir(outputDir.c_str());

  auto range = [](const std::vector<double>& v) {
    return std::to_string(*std::min_element(v.begin(), v.end())).substr(0, 5) + " to " +
           std::to_string(*std::max_element(v.begin(), v.end())).substr(0, 5);
  };
  const unsigned processors = UsableProcessors();
  std::printf("the whole game, %d rounds, medians (range), %u usable processors:\n", runs, processors);
  std::printf("  --all, wall time                       %.3f s (%s)\n", Median(all), range(all).c_str());
  std::printf("  --all, CPU time                        %.3f s\n", Median(allCpu));
  std::printf("  24 single runs, sum of wall times      %.3f s (%s)\n", Median(singles), range(singles).c_str());
  std::printf("  24 single runs, sum of CPU times       %.3f s\n", Median(singlesCpu));
  std::printf("  zlib level 9, 24 maps, one thread      %.3f s (%s)\n", Median(zlib), range(zlib).c_str());
  std::printf("  --all / 24 single runs                 %.3f (%s; target 0.85)\n", Median(toSingles),
              range(toSingles).c_str());
  std::printf("  --all / zlib level 9                   %.3f (%s)\n", Median(toZlib), range(toZlib).c_str());
  std::printf("  syncing the 24 pictures and the folder  %.4f s, %.1f %% of --all (target 3 %%; one after another)\n",
              syncCost, 100 * syncCost / Median(all));
  std::printf("  peak memory, --all                     %.1f MB\n", allPeak);
  std::printf("  peak memory, largest single run        %.1f MB (x %u processors: %.1f MB)\n", singlePeak, processors,
              singlePeak * processors);
  return 0;
}

// The scanlines of a PNG file written by the program: its IDAT run
// inflated, and the line size and tile-row bytes its header gives. Only
// what the map job writes is read: one image, not interlaced.
struct TPngScanlines {
  std::vector<std::uint8_t> Bytes;
  std::size_t LineSize = 0, TileRowBytes = 0;
  std::uint64_t StreamBytes = 0;  // the zlib stream in the IDAT chunks
};

std::optional<TPngScanlines> ReadPngScanlines(const std::string& path) {
  std::vector<std::uint8_t> file;
  if (std::FILE* in = std::fopen(path.c_str(), "rb")) {
    std::uint8_t buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) file.insert(file.end(), buffer, buffer + n);
    std::fclose(in);
  }
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 | std::uint32_t{file[at + 2]} << 8 |
           file[at + 3];
  };
  TPngScanlines result;
  std::vector<std::uint8_t> stream;
  std::uint32_t width = 0, height = 0;
  unsigned bitsPerPixel = 0;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = be32(at);
    if (at + 12 + length > file.size()) return std::nullopt;
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const std::uint8_t* data = file.data() + at + 8;
    if (type == "IHDR" && length >= 13) {
      width = be32(at + 8);
      height = be32(at + 12);
      const unsigned depth = data[8], colourType = data[9];
      const unsigned samples = colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
      bitsPerPixel = depth * samples;
    } else if (type == "IDAT") {
      stream.insert(stream.end(), data, data + length);
    }
    at += 12 + length;
  }
  if (width == 0 || bitsPerPixel == 0) return std::nullopt;
  result.LineSize = (static_cast<std::size_t>(width) * bitsPerPixel + 7) / 8;
  result.TileRowBytes = std::max<std::size_t>(8 * bitsPerPixel / 8, 1);
  result.Bytes.resize((result.LineSize + 1) * height);
  uLongf size = result.Bytes.size();
  if (uncompress(result.Bytes.data(), &size, stream.data(), stream.size()) != Z_OK || size != result.Bytes.size()) {
    return std::nullopt;
  }
  result.StreamBytes = stream.size();
  return result;
}

bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = file != nullptr && std::fclose(file) == 0;
  return written && closed;
}

// One map of the encoder's benchmark set.
struct TSetMap {
  std::string Name, Rom, Level, Plane;
  bool Indexed = false;
  bool Busy = false;  // one of the busy levels
};

struct TSetFigures {
  std::uint64_t Input = 0, Tiles = 0, Zlib = 0;
  double TilesCpu = 0, ZlibCpu = 0, JobWall = 0;
};

// The map encoder against zlib level 9 on the same scanline bytes, map by
// map over the busy levels, the scattered demo level and the demo level
// itself, 16-bit and --indexed: the image data the program writes, the
// encoder's and zlib's single-thread CPU time on those bytes (in turn,
// `runs` rounds, medians), and the whole job's wall time.
int RunSetBench(const std::string& demoRom, const std::string& busyRom, int runs, bool withZlib) {
  std::vector<TSetMap> maps;
  for (const bool indexed : {false, true}) {
    for (const char* level : {"1", "2", "3"}) {
      for (const char* plane : {"A", "B", "AB"}) {
        maps.push_back({std::string("busy ") + level, busyRom, level, plane, indexed, true});
      }
    }
    for (const char* plane : {"A", "B", "AB"}) maps.push_back({"scattered 7", busyRom, "4", plane, indexed, false});
    for (const char* plane : {"A", "B", "AB"}) maps.push_back({"demo 7", demoRom, "7", plane, indexed, false});
  }
  const std::string outputDir = MakeOutputDirectory();
  const std::string scanlinePath = outputDir + "/scanlines.bin";
  std::printf("the map encoder against zlib level 9 on the same scanlines, one thread each, %d rounds, CPU medians\n",
              runs);
  std::printf("%-12s %-3s %-7s %10s %10s %10s %7s %8s %8s %7s %8s\n", "map", "", "depth", "scanlines", "encoder",
              "zlib 9", "size", "encoder", "zlib 9", "time", "job wall");
  std::vector<double> busySizes16, busyTimes, allSizes;
  double worst = 0;
  std::string worstName;
  for (const TSetMap& map : maps) {
    std::vector<std::string> args{ZARQUEX_PROGRAM, "-q", "-o", outputDir};
    if (map.Indexed) args.push_back("--indexed");
    args.insert(args.end(), {map.Rom, map.Level, map.Plane});
    std::vector<double> jobs;
    TSetFigures f;
    std::optional<TPngScanlines> png;
    const std::string picture =
        outputDir + "/" + MapFileName(static_cast<std::uint8_t>(std::atoi(map.Level.c_str())), ChoosePlane(map.Plane).Name);
    for (int r = 0; r < runs; ++r) {
      const TProcessRun job = RunProgram(args, kFree);
      if (job.Status != 0) {
        std::fprintf(stderr, "zarquex-mapbench: the program failed with status %d on %s %s\n", job.Status,
                     map.Name.c_str(), map.Plane.c_str());
        return 1;
      }
      jobs.push_back(job.Wall);
      if (!png) png = ReadPngScanlines(picture);
      std::remove(picture.c_str());
    }
    if (!png || !WriteBytes(scanlinePath, png->Bytes)) {
      std::fprintf(stderr, "zarquex-mapbench: cannot read back the picture of %s %s\n", map.Name.c_str(),
                   map.Plane.c_str());
      return 1;
    }
    const TTileLayout layout = TileLayoutFor(png->LineSize, png->TileRowBytes);
    std::vector<double> tileCpus, zlibCpus;
    for (int r = 0; r < runs; ++r) {
      const TEncoderRun tiles = RunTileEncoder(scanlinePath, kFree, layout);
      const TEncoderRun zlib = withZlib ? RunZlib(scanlinePath, kFree) : TEncoderRun{0, 0, 0, 0, true};
      if (!tiles.Done || !zlib.Done) {
        std::fprintf(stderr, "zarquex-mapbench: an encoder failed on %s %s\n", map.Name.c_str(), map.Plane.c_str());
        return 1;
      }
      if (tiles.Bytes != png->StreamBytes) {
        std::fprintf(stderr, "zarquex-mapbench: the encoder alone wrote %llu bytes, the program %llu, on %s %s\n",
                     static_cast<unsigned long long>(tiles.Bytes), static_cast<unsigned long long>(png->StreamBytes),
                     map.Name.c_str(), map.Plane.c_str());
        return 1;
      }
      tileCpus.push_back(tiles.Cpu);
      zlibCpus.push_back(zlib.Cpu);
      f.Tiles = tiles.Bytes;
      f.Zlib = zlib.Bytes;
      f.Input = tiles.Input;
    }
    f.TilesCpu = Median(tileCpus);
    f.ZlibCpu = Median(zlibCpus);
    f.JobWall = Median(jobs);
    const double size = withZlib ? static_cast<double>(f.Tiles) / static_cast<double>(f.Zlib) : 0.0;
    const double time = withZlib ? f.TilesCpu / f.ZlibCpu : 0.0;
    std::printf("%-12s %-3s %-7s %10llu %10llu %10llu %7.4f %7.3fs %7.3fs %7.3f %7.3fs\n", map.Name.c_str(),
                map.Plane.c_str(), map.Indexed ? "indexed" : "16-bit", static_cast<unsigned long long>(f.Input),
                static_cast<unsigned long long>(f.Tiles), static_cast<unsigned long long>(f.Zlib), size, f.TilesCpu,
                f.ZlibCpu, time, f.JobWall);
    std::fflush(stdout);
    allSizes.push_back(size);
    if (size > worst) {
      worst = size;
      worstName = map.Name + " " + map.Plane + (map.Indexed ? " indexed" : " 16-bit");
    }
    if (map.Busy) {
      busyTimes.push_back(time);
      if (!map.Indexed) busySizes16.push_back(size);
    }
  }
  std::remove(scanlinePath.c_str());
  ::rmdir(outputDir.c_str());
  if (withZlib) {
    std::printf("largest size / zlib 9: %.4f (%s; target <= 1.00)\n", worst, worstName.c_str());
    std::printf("busy levels, 16-bit, median size / zlib 9: %.4f (target <= 0.95)\n", Median(busySizes16));
    std::printf("busy levels, median encoder time / zlib 9: %.3f, largest %.3f (target <= 0.30)\n", Median(busyTimes),
                *std::max_element(busyTimes.begin(), busyTimes.end()));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string romPath = ZARQUEX_DEMO_ROM;
  std::string levelText = "7", plane = "A";
  int runs = 3;
  bool game = false, set = false, withZlib = true;
  std::optional<TPriority> layer;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--all") {
      game = true;
    } else if (a == "--set") {
      set = true;
    } else if (a == "--no-zlib") {
      withZlib = false;
    } else if (a == "--priority" && i + 1 < argc) {
      layer = std::string(argv[++i]) == "low" ? TPriority::Low : TPriority::High;
    } else {
      positional.push_back(a);
    }
  }
  if (positional.size() > 0) romPath = positional[0];
  if (positional.size() > 1) levelText = positional[1];
  if (positional.size() > 2) plane = positional[2];
  if (game) return RunGameBench(romPath, runs);
  if (set) return RunSetBench(romPath, ZARQUEX_BUSY_ROM, runs, withZlib);
  const std::uint8_t level = ParseLevel(levelText);

  // Per encoder of the map's image data: 0 the tile-map encoder, 1 zlib.
  constexpr TDeflateEngine kEngines[2] = {TDeflateEngine::TileMap, TDeflateEngine::Zlib};
  struct TInProcess {
    std::vector<double> Unpack, Render, Encode, Deflate, PipelineWall, Serial, Head, Feeder, FeederBlocks;
    std::size_t Blocks = 0;
    std::uint64_t IdatBytes = 0;
  } inProcess[2];
  // The program and zlib run first, in turn, while this process is still
  // small: a forked child counts its parent's resident pages until it
  // starts the program, and the in-process phases below leave this process
  // far larger. zlib runs pinned to the same core as the pinned job, so
  // that the two are compared on one core, whatever else that core serves.
  const TMapView planes{ChoosePlane(plane).Planes, layer};
  const std::string outputDir = MakeOutputDirectory();
  const std::string scanlinePath = outputDir + "/scanlines.bin";
  if (!WriteScanlines(romPath, level, planes, scanlinePath)) {
    std::fprintf(stderr, "zarquex-mapbench: cannot write the scanlines to %s\n", scanlinePath.c_str());
    return 1;
  }
  // zlib on the second core as well: the cores of a shared virtual machine
  // need not be equally fast, and a job on two cores can at best go at
  // their two paces together.
  TJobFigures full[2], pinned[2], indexed, indexedZlib, zlib, zlibPinned, zlibSecond, tiles;
  pinned[0].Core = pinned[1].Core = zlibPinned.Core = 0;
  full[1].Options = pinned[1].Options = {"--zlib"};
  zlib.Zlib = zlibPinned.Zlib = zlibSecond.Zlib = true;
  tiles.Tiles = true;
  indexed.Options = {"--indexed"};
  indexedZlib.Options = {"--indexed", "--zlib"};
  std::vector<TJobFigures*> kinds{&full[0], &full[1], &zlib,    &pinned[0],  &pinned[1],
                                  &zlibPinned, &tiles,  &indexed, &indexedZlib};
  const bool twoCores = UsableProcessors() >= 2;
  if (twoCores) {
    zlibSecond.Core = 1;
    kinds.push_back(&zlibSecond);
  }
  const bool ran = RunJobs(kinds, romPath, levelText, plane, layer, runs, outputDir, scanlinePath);
  const double syncCost = ran ? SyncCost(outputDir, {full[0].FileBytes}, runs) : 0;
  std::remove(scanlinePath.c_str());
  ::rmdir(outputDir.c_str());
  if (!ran) return 1;
  for (int r = 0; r < runs; ++r) {
    for (int e = 0; e < 2; ++e) {
      TInProcess& f = inProcess[e];
      const TPipelineRun pipeline = MeasurePipeline(romPath, level, planes, kEngines[e]);
      f.PipelineWall.push_back(pipeline.Wall);
      f.Serial.push_back(pipeline.Serial);
      f.Head.push_back(pipeline.Head);
      f.Feeder.push_back(pipeline.FeederWork);
      f.FeederBlocks.push_back(static_cast<double>(pipeline.FeederBlocks));
      f.Blocks = pipeline.Blocks;

      TPhases p = MeasurePhases(romPath, level, planes, nullptr, kEngines[e]);
      f.Unpack.push_back(p.Unpack);
      f.Render.push_back(p.RenderAndCopy);
      f.Encode.push_back(p.RowEncoding);
      f.Deflate.push_back(p.EncodeAndDeflate - p.RowEncoding);
      f.IdatBytes = p.IdatBytes;
    }
  }

  const double zlib9 = zlib.Wall, zlib9Cpu = zlib.Cpu;
  const std::uint64_t zlibBytes = zlib.FileBytes;
  auto row = [](const char* name, double a, double b, const char* unit) {
    std::printf("  %-34s %9.3f %-4s %9.3f %s\n", name, a, unit, b, unit);
  };
  std::printf("map job: zarquex %s %s %s, %d runs, %u usable processors\n", romPath.c_str(), levelText.c_str(),
              plane.c_str(), runs, UsableProcessors());
  std::printf("  %-34s %14s %14s\n", "", "tile encoder", "zlib 9");
  row("whole job (median wall)", full[0].Wall, full[1].Wall, "s");
  row("whole job, CPU (user + system)", full[0].Cpu, full[1].Cpu, "s");
  row("pinned to one core, wall", pinned[0].Wall, pinned[1].Wall, "s");
  row("pinned to one core, CPU", pinned[0].Cpu, pinned[1].Cpu, "s");
  row("peak memory (largest run)", full[0].PeakMegabytes, full[1].PeakMegabytes, "MB");
  std::printf("  %-34s %9llu %-4s %9llu bytes\n", "file", static_cast<unsigned long long>(full[0].FileBytes), "",
              static_cast<unsigned long long>(full[1].FileBytes));
  std::printf("  %-34s %9.4f s    %5.1f %% of the job (target 3 %%)\n", "syncing the file and its folder", syncCost,
              100 * syncCost / full[0].Wall);
  std::printf("  wall times of the rounds, tile encoder:");
  for (const double w : full[0].Walls) std::printf(" %.3f", w);
  std::printf("\nphases in process (medians):\n");
  row("unpack", Median(inProcess[0].Unpack), Median(inProcess[1].Unpack), "s");
  row("drawing the 32 bands", Median(inProcess[0].Render), Median(inProcess[1].Render), "s");
  row("row encoding", Median(inProcess[0].Encode), Median(inProcess[1].Encode), "s");
  row("deflate (all threads)", Median(inProcess[0].Deflate), Median(inProcess[1].Deflate), "s");
  std::printf("the job in process, drawing while deflating (medians):\n");
  row("ROM to image data", Median(inProcess[0].PipelineWall), Median(inProcess[1].PipelineWall), "s");
  row("serial part (one thread working)", Median(inProcess[0].Serial), Median(inProcess[1].Serial), "s");
  row("  of it before the first block", Median(inProcess[0].Head), Median(inProcess[1].Head), "s");
  row("drawing and encoding thread busy", Median(inProcess[0].Feeder), Median(inProcess[1].Feeder), "s");
  row("  blocks it deflated itself", Median(inProcess[0].FeederBlocks), Median(inProcess[1].FeederBlocks), "");
  std::printf("  %-34s %9llu %-4s %9llu bytes\n", "image data", static_cast<unsigned long long>(inProcess[0].IdatBytes),
              "", static_cast<unsigned long long>(inProcess[1].IdatBytes));
  std::printf("each encoder alone, one thread, the same %llu scanline bytes (in turn with the job):\n",
              static_cast<unsigned long long>(zlib.InputBytes));
  std::printf("  %-34s %9.3f s    %9.3f s   (CPU %.3f and %.3f s)\n", "time", tiles.Wall, zlib9, tiles.Cpu, zlib9Cpu);
  std::printf("  %-34s %9llu      %9llu bytes\n", "compressed", static_cast<unsigned long long>(tiles.FileBytes),
              static_cast<unsigned long long>(zlibBytes));
  std::printf("  zlib 9 pinned to the first core    %9.3f s\n", zlibPinned.Wall);
  if (twoCores) std::printf("  zlib 9 pinned to the second core   %9.3f s\n", zlibSecond.Wall);
  std::printf("ratios against zlib level 9 alone, one thread (tile encoder, zlib 9):\n");
  auto ratio = [](const char* name, double a, double b, const char* target) {
    std::printf("  %-34s %9.3f      %9.3f      %s\n", name, a, b, target);
  };
  ratio("whole job / zlib 9", full[0].Wall / zlib9, full[1].Wall / zlib9, "(target <= 0.15)");
  if (twoCores) {
    const double faster = std::min(zlibPinned.Wall, zlibSecond.Wall);
    ratio("whole job / zlib 9, faster core", full[0].Wall / faster, full[1].Wall / faster, "(the strict reading)");
  }
  ratio("job CPU / zlib 9 CPU", full[0].Cpu / zlib9Cpu, full[1].Cpu / zlib9Cpu, "");
  ratio("pinned job / zlib 9 on that core", pinned[0].Wall / zlibPinned.Wall, pinned[1].Wall / zlibPinned.Wall,
        "(target <= 0.25)");
  ratio("deflate phase / zlib 9", Median(inProcess[0].Deflate) / zlib9, Median(inProcess[1].Deflate) / zlib9, "");
  ratio("encoder alone / zlib 9", tiles.Wall / zlib9, 1.0, "");
  std::printf("  %-34s %9.4f      %9.4f      (target <= 1.00; 1.01 for B, AB and busy maps)\n", "image data size / zlib 9",
              static_cast<double>(inProcess[0].IdatBytes) / static_cast<double>(zlibBytes),
              static_cast<double>(inProcess[1].IdatBytes) / static_cast<double>(zlibBytes));
  // Amdahl: the serial part stays, the rest of the job's CPU time divides
  // among the cores. The drawing and encoding thread's own work is a floor
  // that more cores do not lower.
  std::printf("projected wall time, serial part + (job CPU - serial part) / cores (tile encoder, zlib 9):\n");
  for (const int cores : {4, 8, 16}) {
    const double a = Median(inProcess[0].Serial) + (full[0].Cpu - Median(inProcess[0].Serial)) / cores;
    const double b = Median(inProcess[1].Serial) + (full[1].Cpu - Median(inProcess[1].Serial)) / cores;
    std::printf("  %2d cores                           %9.3f s    %9.3f s\n", cores, a, b);
  }
  std::printf("--indexed (whole program, medians; tile encoder, zlib 8):\n");
  std::printf("  %-34s %9.3f s    %9.3f s\n", "time", indexed.Wall, indexedZlib.Wall);
  std::printf("  %-34s %9llu      %9llu bytes   (peak %.1f and %.1f MB)\n", "file",
              static_cast<unsigned long long>(indexed.FileBytes), static_cast<unsigned long long>(indexedZlib.FileBytes),
              indexed.PeakMegabytes, indexedZlib.PeakMegabytes);
  std::printf("  %-34s %9.3f      %9.3f      (against the 16-bit job of the tile encoder)\n", "time / 16-bit job",
              indexed.Wall / full[0].Wall, indexedZlib.Wall / full[0].Wall);
  std::printf("  %-34s %9.3f      %9.3f\n", "size / 16-bit file",
              static_cast<double>(indexed.FileBytes) / static_cast<double>(full[0].FileBytes),
              static_cast<double>(indexedZlib.FileBytes) / static_cast<double>(full[0].FileBytes));
  return 0;
}
