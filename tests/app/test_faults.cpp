// The map job when saving fails at each step of writing its file, when
// memory or zlib fail it, and when the ROM ends early. A failed save must
// leave the directory as it was: no temporary file, an existing picture
// untouched, one line on standard error, status 1 and no "Done!". Worker
// threads that cannot start are no failure at all. In the whole game, a full
// disk fails only the pictures it hits. A short ROM either stops with one line
// (when a directory record is cut) or draws its picture as if every missing
// byte were zero.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>

#include "app/run_plan.h"
#include "app/runner.h"
#include "platform/faults.h"
#include "test_faults_support.h"

namespace zarquex::testing {
namespace {

using TFaultHook = TScopedFaultHook;

const std::string kOutputName = "Level_07_PlaneA.png";
const TBytes kOldPicture = {'o', 'l', 'd', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

class SaveFaults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    level_ = new TFaultLevel;
    rom_ = new TBytes(level_->Rom());
  }
  static void TearDownTestSuite() {
    delete level_;
    delete rom_;
  }

  void SetUp() override {
    WriteBytes(dir_.File("rom.bin"), *rom_);
  }
  std::string RomPath() const { return dir_.File("rom.bin"); }
  TMapRun Run() { return RunMap(dir_, RomPath(), TFaultLevel::kLevel, "A", engine_); }
  TDeflateEngine engine_ = TDeflateEngine::TileMap;  // what compresses the map's image data

  // How often each operation happens in a save that succeeds.
  std::map<TFault, int> CountOperations() {
    std::map<TFault, int> counts;
    TFaultHook hook([&counts](TFault op) {
      ++counts[op];
      return false;
    });
    const TMapRun run = Run();
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("Done!"), std::string::npos);
    return counts;
  }

  // A run whose `nth` operation `op` fails (and, with `onward`, every one
  // after it), with or without a picture of the same name already there.
  // The hook may be asked from worker threads.
  void ExpectCleanFailure(TFault op, int nth, bool existing, const std::string& cause = "", bool onward = false) {
    SCOPED_TRACE(::testing::Message() << "operation " << static_cast<int>(op) << " #" << nth
                                      << (existing ? ", existing picture" : ", no picture yet"));
    const std::string output = dir_.File(kOutputName);
    if (existing) {
      WriteBytes(output, kOldPicture);
    } else {
      std::filesystem::remove(output);
    }
    std::atomic<int> seen{0};
    TFaultHook hook([&](TFault o) {
      if (o != op) return false;
      const int count = ++seen;
      return onward ? count >= nth : count == nth;
    });
    const TMapRun run = Run();

    EXPECT_GE(seen.load(), nth) << "the operation did not happen that often";
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    EXPECT_NE(run.Err.find(kOutputName), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find(cause), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out.find("Done!"), std::string::npos) << run.Out;
    const std::vector<std::string> expected =
        existing ? std::vector<std::string>{kOutputName, "rom.bin"} : std::vector<std::string>{"rom.bin"};
    EXPECT_EQ(dir_.Names(), expected);
    if (existing) {
      EXPECT_EQ(ReadBytes(output), kOldPicture);
    }
  }

  static TFaultLevel* level_;
  static TBytes* rom_;
  TTempDir dir_;
};
TFaultLevel* SaveFaults::level_ = nullptr;
TBytes* SaveFaults::rom_ = nullptr;

TEST_F(SaveFaults, EveryStepOfTheSaveFailsCleanly) {
  const std::map<TFault, int> counts = CountOperations();
  ASSERT_EQ(counts.count(TFault::FileCreate) ? counts.at(TFault::FileCreate) : 0, 1);
  ASSERT_EQ(counts.count(TFault::FileClose) ? counts.at(TFault::FileClose) : 0, 1);
  ASSERT_EQ(counts.count(TFault::FileRename) ? counts.at(TFault::FileRename) : 0, 1);
  const int writes = counts.count(TFault::FileWrite) ? counts.at(TFault::FileWrite) : 0;
  // First, middle and last write must be three different ones.
  ASSERT_GE(writes, 3) << "the picture is written in too few pieces to fail in the middle";
  const TBytes saved = ReadBytes(dir_.File(kOutputName));
  ASSERT_GT(saved.size(), 8u);

  const struct {
    TFault Op;
    int Nth;
  } points[] = {{TFault::FileCreate, 1}, {TFault::FileWrite, 1},     {TFault::FileWrite, writes / 2 + 1},
                {TFault::FileWrite, writes}, {TFault::FileClose, 1}, {TFault::FileRename, 1}};
  for (const auto& point : points) {
    for (const bool existing : {true, false}) ExpectCleanFailure(point.Op, point.Nth, existing);
  }
}

TEST_F(SaveFaults, MemoryOrZlibFailingEndsTheRunCleanly) {
  for (const TDeflateEngine engine : {TDeflateEngine::TileMap, TDeflateEngine::Zlib}) {
    SCOPED_TRACE(engine == TDeflateEngine::Zlib ? "zlib" : "tile-map encoder");
    engine_ = engine;
    const std::map<TFault, int> counts = CountOperations();
    const int blocks = counts.count(TFault::BlockMemory) ? counts.at(TFault::BlockMemory) : 0;
    ASSERT_GE(blocks, 3) << "too few deflate blocks to fail in the middle";
    for (const bool existing : {true, false}) {
      ExpectCleanFailure(TFault::PictureMemory, 1, existing, "out of memory");
      ExpectCleanFailure(TFault::BlockMemory, 1, existing, "out of memory");
      ExpectCleanFailure(TFault::BlockMemory, blocks / 2 + 1, existing, "out of memory");
      // A worker whose zlib cannot start is done without; only when none can
      // does the run fail. The map encoder starts no zlib stream.
      if (engine == TDeflateEngine::Zlib) ExpectCleanFailure(TFault::ZlibStart, 1, existing, "out of memory", true);
    }
  }
}

TEST_F(SaveFaults, WorkerThreadsThatCannotStartChangeNoByte) {
  CountOperations();
  const TBytes normal = ReadBytes(dir_.File(kOutputName));
  for (const int firstRefused : {1, 2}) {
    SCOPED_TRACE(firstRefused);
    std::filesystem::remove(dir_.File(kOutputName));
    std::atomic<int> starts{0};
    TFaultHook hook([&](TFault op) { return op == TFault::ThreadStart && ++starts >= firstRefused; });
    const TMapRun run = Run();
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(run.Out.find("Done!"), std::string::npos);
    EXPECT_TRUE(ReadBytes(dir_.File(kOutputName)) == normal) << "another picture without threads";
  }
}

// A disk that fills up in the middle of the whole game: every picture is
// saved whole, with the bytes of its single run, or not at all with one
// line naming it; no temporary file is left and the status is 1.
TEST_F(SaveFaults, AFullDiskInTheWholeGameFailsThePicturesItHitsAlone) {
  const std::vector<std::string> maps = {"Level_07_PlaneA.png", "Level_07_PlaneAB.png", "Level_07_PlaneB.png"};
  std::map<std::string, TBytes> single;
  int writes = 0;
  {
    TFaultHook count([&writes](TFault op) {
      writes += op == TFault::FileWrite ? 1 : 0;
      return false;
    });
    for (const char* plane : {"A", "B", "AB"}) {
      const TMapRun run = RunMap(dir_, RomPath(), TFaultLevel::kLevel, plane);
      ASSERT_EQ(run.Status, 0) << run.Err;
    }
  }
  for (const std::string& name : maps) {
    single[name] = ReadBytes(dir_.File(name));
    std::filesystem::remove(dir_.File(name));
  }
  ASSERT_GE(writes, 6);

  for (const int full : {1, writes / 2, writes - 1}) {
    SCOPED_TRACE(::testing::Message() << "full from write " << full << " of " << writes);
    std::atomic<int> seen{0};
    TFaultHook hook([&](TFault op) { return op == TFault::FileWrite && ++seen >= full; });
    TRunPlan plan = WholeGamePlan(RomPath(), {TFaultLevel::kLevel}, std::nullopt, {}, false, false, {}, true);
    plan.Place = TOutputPlace{Prefix(dir_)};
    ::testing::internal::CaptureStderr();
    const TResult<void> drawn = RunPlan(plan);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.Kind(), TFailureKind::Reported) << "each failure is said as it comes, not again at the end";

    std::size_t failed = 0;
    for (const std::string& name : maps) {
      if (!std::filesystem::exists(dir_.File(name))) {
        ++failed;
        EXPECT_NE(err.find("cannot write '" + dir_.File(name) + "': "), std::string::npos) << err;
        continue;
      }
      EXPECT_TRUE(ReadBytes(dir_.File(name)) == single[name]) << name << " differs from its single run";
      std::filesystem::remove(dir_.File(name));
    }
    EXPECT_GE(failed, 1u);
    EXPECT_EQ(LineCount(err), failed) << err;
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"rom.bin"});
  }
}

// --- A ROM that ends early ------------------------------------------------

class ShortRom : public SaveFaults {
 protected:
  // The run on the ROM cut at `cut` must draw the same picture as the run
  // on the whole ROM with every byte from `cut` on set to zero.
  void ExpectSameAsZeroed(std::uint32_t cut) {
    SCOPED_TRACE(::testing::Message() << "cut at 0x" << std::hex << cut);
    TBytes zeroed = *rom_;
    std::fill(zeroed.begin() + cut, zeroed.end(), std::uint8_t{0});
    WriteBytes(RomPath(), zeroed);
    const TMapRun whole = Run();
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    const TBytes want = ReadBytes(dir_.File(kOutputName));
    std::filesystem::remove(dir_.File(kOutputName));

    WriteBytes(RomPath(), TBytes(rom_->begin(), rom_->begin() + cut));
    const TMapRun cutRun = Run();
    EXPECT_EQ(cutRun.Status, 0) << cutRun.Err;
    EXPECT_EQ(cutRun.Err, whole.Err);  // nothing, or the same line for a blank picture
    EXPECT_NE(cutRun.Out.find("Done!"), std::string::npos);
    EXPECT_TRUE(ReadBytes(dir_.File(kOutputName)) == want) << "the cut ROM drew another picture";
  }

  void ExpectStop(std::uint32_t cut) {
    SCOPED_TRACE(::testing::Message() << "cut at 0x" << std::hex << cut);
    WriteBytes(RomPath(), TBytes(rom_->begin(), rom_->begin() + cut));
    const TMapRun run = Run();
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(LineCount(run.Err), 1u) << run.Err;
    EXPECT_EQ(run.Out.find("Done!"), std::string::npos);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"rom.bin"});
  }
};

TEST_F(ShortRom, CutInsideADirectoryRecordStopsWithOneLine) {
  const std::uint32_t layout = level_->LayoutRecordAt(), pattern = level_->PatternRecordAt();
  ASSERT_LT(pattern, layout);  // the pattern record comes first in the file
  for (const std::uint32_t cut : {pattern, pattern + 2, pattern + 9, layout, layout + 5, layout + 9}) {
    ExpectStop(cut);
  }
}

TEST_F(ShortRom, CutInsidePackedDataDrawsMissingBytesAsZero) {
  ExpectSameAsZeroed(level_->LayoutDataAt() + 1);
  ExpectSameAsZeroed(level_->PatternDataAt() + static_cast<std::uint32_t>(level_->PackedPatterns.size() / 2));
}

TEST_F(ShortRom, CutInsideThePaletteDrawsMissingColoursBlack) {
  // Just past the record fields nothing of the palette is left; inside it,
  // the colours before the cut are there (a layout reaches entries 0-31).
  ExpectSameAsZeroed(level_->LayoutRecordAt() + 10);
  ExpectSameAsZeroed(level_->PaletteAt() + 33);
}

}  // namespace
}  // namespace zarquex::testing
