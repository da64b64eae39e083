// The one way through a run: the scheduler's rules for what a task's
// failure does to the run, each level read once whatever the run makes of
// it, and notes said once each through the run's one channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/run_plan.h"
#include "app/runner.h"
#include "app/scheduler.h"
#include "platform/faults.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

// What a task answers on its first try and, when retried, on its last.
struct TAnswer {
  std::optional<TFailureKind> First;  // none: done
  std::optional<TFailureKind> Last;
};

TEST(Scheduler, ATasksFailureIsSaidGoesBackToTheQueueOrEndsTheRun) {
  using K = TFailureKind;
  const struct {
    const char* Name;
    std::vector<TAnswer> Tasks;
    bool Retry;
    std::optional<K> Result;         // none: success
    std::string Cause;               // of the result
    std::vector<std::string> Tries;  // "3" or "3 last", in order
    std::vector<std::size_t> Retries;
  } cases[] = {
      {"all done", {{}, {}, {}}, true, std::nullopt, "", {"0", "1", "2"}, {}},
      {"one said, the others go on", {{K::Reported, std::nullopt}, {}, {}}, true, K::Reported, "", {"0", "1", "2"}, {}},
      {"out of memory, tried again alone after the others", {{K::OutOfMemory, std::nullopt}, {}, {}}, true, std::nullopt, "",
       {"0", "1", "2", "0 last"}, {0}},
      {"out of memory twice: said on its last try", {{K::OutOfMemory, K::Reported}, {}}, true, K::Reported, "",
       {"0", "1", "0 last"}, {0}},
      {"out of memory without retries ends the run", {{}, {K::OutOfMemory, std::nullopt}, {}}, false, K::OutOfMemory, "task 1",
       {"0", "1"}, {}},
      {"the run's own failure: nothing more is begun", {{}, {K::Output, std::nullopt}, {}, {}}, true, K::Output, "task 1",
       {"0", "1"}, {}},
      {"the run's own failure on a retry", {{K::OutOfMemory, K::Input}, {K::OutOfMemory, std::nullopt}}, true,
       K::Input, "task 0", {"0", "1", "0 last"}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> tries;
    std::vector<std::size_t> handedBack;
    const TResult<void> ran = RunTasks(
        TSchedule{c.Tasks.size(), 1, c.Retry},
        [&](std::size_t t, bool lastTry) -> TResult<void> {
          tries.push_back(std::to_string(t) + (lastTry ? " last" : ""));
          const std::optional<K> kind = lastTry ? c.Tasks[t].Last : c.Tasks[t].First;
          if (!kind) return {};
          if (*kind == K::Reported) return Reported();
          return Failure("task " + std::to_string(t), *kind);
        },
        [&](std::span<const std::size_t> retries) { handedBack.assign(retries.begin(), retries.end()); });
    EXPECT_EQ(tries, c.Tries);
    ASSERT_EQ(ran.Ok(), !c.Result);
    if (c.Result) {
      EXPECT_EQ(ran.Kind(), *c.Result);
      EXPECT_EQ(ran.Cause(), c.Cause);
    }
    EXPECT_EQ(handedBack, c.Retries);
  }
}

TEST(Scheduler, ManyWorkersDoEachTaskOnce) {
  constexpr std::size_t kTasks = 200;
  std::vector<std::atomic<int>> done(kTasks);
  const TResult<void> ran = RunTasks(TSchedule{kTasks, 4, true}, [&](std::size_t t, bool) -> TResult<void> {
    ++done[t];
    if (t % 7 == 3) return Reported();
    return {};
  });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.Kind(), TFailureKind::Reported);
  for (std::size_t t = 0; t < kTasks; ++t) EXPECT_EQ(done[t].load(), 1) << "task " << t;
}

// The demo ROM's level read through a reader that counts its calls.
struct TCountingReader {
  std::mutex Mutex;
  std::map<int, int> Reads;
  TLevelReader Reader() {
    return [this](std::uint8_t level) {
      {
        const std::lock_guard lock(Mutex);
        ++Reads[level];
      }
      return ReadLevel(ZARQUEX_DEMO_ROM, level);
    };
  }
};

TEST(Runner, EachLevelIsReadOnceForEverythingTheRunMakesOfIt) {
  TPictureJob picture;
  picture.Format = TMapFormat::Indexed;  // fewer bytes to write; the same reads
  TSheetChoice sheets;
  sheets.Tiles = true;
  sheets.Blocks = true;
  const struct {
    const char* Name;
    TRunPlan Plan;
    std::size_t Files;
  } cases[] = {
      {"a single run with every output",
       SingleMapPlan(TMapArguments{ZARQUEX_DEMO_ROM, 7, ChoosePlane("A")}, sheets, true, true, picture, true), 8},
      {"the whole game on three workers",
       [&] {
         TRunPlan plan = WholeGamePlan(ZARQUEX_DEMO_ROM, {2, 5}, std::nullopt, sheets, true, true, picture, true);
         plan.Workers = 3;
         return plan;
       }(),
       2 * 9 + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    testsupport::TTempDir dir;
    TRunPlan plan = c.Plan;
    plan.Place = TOutputPlace{dir.Path().string() + "/"};
    TCountingReader counted;
    ::testing::internal::CaptureStdout();
    const TResult<void> ran = RunPlan(plan, counted.Reader());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(ran) << ran.Cause();
    std::map<int, int> once;
    for (const std::uint8_t level : plan.Levels) once[level] = 1;
    EXPECT_EQ(counted.Reads, once);
    EXPECT_EQ(dir.Names().size(), c.Files);
  }
}

// A file system that cannot sync: the run says so once, with the first
// file it saves, whichever kind of file that is.
TEST(Runner, TheSyncNoteComesOnceWithTheFirstFileAFirstSheetIncluded) {
  testsupport::TTempDir dir;
  TSheetChoice sheets;
  sheets.Tiles = true;
  sheets.Blocks = true;
  TRunPlan plan = WholeGamePlan(ZARQUEX_DEMO_ROM, {7}, std::nullopt, sheets, false, false, {}, true);
  plan.Maps.clear();  // the sheets alone: the first file saved is a sheet
  plan.Workers = 1;
  plan.Place = TOutputPlace{dir.Path().string() + "/"};
  const TScopedFaultHook noSync([](TFault op) { return op == TFault::SyncUnsupported; });
  ::testing::internal::CaptureStderr();
  const TResult<void> ran = RunPlan(plan);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ran) << ran.Cause();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Level_07_BlocksA.png", "Level_07_BlocksB.png", "Level_07_Tiles.png"}));
  EXPECT_EQ(err, "zarquex: cannot sync '" + dir.File("Level_07_Tiles.png") + "' to disk: " + std::strerror(EINVAL) +
                     "; it is saved, but files on this file system may not survive a power cut\n");
}

}  // namespace
}  // namespace zarquex
