#include "app/scheduler.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/failure_cause.h"
#include "platform/interrupts.h"
#include "platform/processors.h"
#include "platform/zeroed_memory.h"

namespace zarquex {

namespace {

// Address space that one picture drawn on one thread takes beside the
// program's own, as measured under limits (about 6 MiB for the largest
// map), rounded up.
constexpr std::size_t kPictureShare = std::size_t{6} << 20;

// Shares of memory looked for one by one and held until the end of the
// object, so that each is found beside all those before it.
class TMemoryShares {
 public:
  explicit TMemoryShares(std::size_t count) { held_.reserve(count); }
  ~TMemoryShares() {
    for (void* share : held_) ReleaseZeroed(share, kPictureShare);
  }
  TMemoryShares(const TMemoryShares&) = delete;
  TMemoryShares& operator=(const TMemoryShares&) = delete;

  // One more share, if the system has room for it. Straight from the
  // system and never touched: it costs no memory, and the allocator's
  // own thresholds do not learn from it.
  bool Take() {
    if (held_.size() == held_.capacity()) return false;
    return Caught(
               [&]() -> TResult<void> {
                 held_.push_back(AllocateZeroed(kPictureShare));
                 return {};
               },
               [](const TFailure& thrown) { return thrown; })
        .Ok();
  }

 private:
  std::vector<void*> held_;
};

// What the workers share: the next task, the retries, the run's failure.
class TTaskQueue {
 public:
  TTaskQueue(const TSchedule& schedule, const TTaskBody& body) : schedule_(schedule), body_(body) {}

  // Takes and does tasks until none is left or the run stopped.
  void Work() {
    for (std::size_t t = next_++; t < schedule_.Tasks && !stopped_; t = next_++) Settle(t, body_(t, false), false);
  }

  // The retries, alone, in task order; then the run's result.
  TResult<void> Finish(const TBeforeRetries& beforeRetries) {
    std::sort(retries_.begin(), retries_.end());
    if (beforeRetries) beforeRetries(retries_);
    for (const std::size_t t : retries_) {
      if (stopped_) break;
      Settle(t, body_(t, true), true);
    }
    if (stop_) return *stop_;
    if (anyFailed_) return Reported();
    return {};
  }

 private:
  void Settle(std::size_t t, const TResult<void>& done, bool lastTry) {
    if (done) return;
    const std::lock_guard lock(mutex_);
    if (done.Kind() == TFailureKind::Reported) {
      anyFailed_ = true;
    } else if (done.Kind() == TFailureKind::OutOfMemory && schedule_.RetryOutOfMemory && !lastTry) {
      retries_.push_back(t);
    } else if (!stop_) {
      stop_ = done.Failure();
      stopped_ = true;
    }
  }

  const TSchedule& schedule_;
  const TTaskBody& body_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::vector<std::size_t> retries_;  // under mutex_ until the workers are joined
  bool anyFailed_ = false;            // under mutex_
  std::optional<TFailure> stop_;      // under mutex_
};

}  // namespace

TResult<void> RunTasks(const TSchedule& schedule, const TTaskBody& body, const TBeforeRetries& beforeRetries) {
  TTaskQueue queue(schedule, body);
  const std::size_t workers =
      std::min({schedule.Workers != 0 ? std::size_t{schedule.Workers} : std::size_t{UsableProcessors()},
                schedule.Tasks, kMaxArmedFiles});
  if (workers <= 1) {
    queue.Work();
    return queue.Finish(beforeRetries);
  }
  // A helper starts only where its picture's share of memory fits beside
  // the shares of the workers before it (its stack it takes itself), so
  // that under an address-space limit fewer pictures are made at once
  // rather than each failing. The shares are only looked for, and handed
  // back before any work starts. A thread that cannot be started leaves
  // its share to the others. Each worker saves one file at a time, and
  // the interrupt cleanup has a slot for each.
  std::atomic<bool> go{false};
  {
    std::vector<std::jthread> helpers;  // joined however the calling thread leaves
    helpers.reserve(workers);
    {
      TMemoryShares shares(workers);
      for (std::size_t k = 0; k < workers && shares.Take(); ++k) {
        if (k == 0) continue;  // the calling thread's
        const TResult<void> started = Caught(
            [&]() -> TResult<void> {
              helpers.emplace_back([&] {
                go.wait(false);
                queue.Work();
              });
              return {};
            },
            [](const TFailure& thrown) { return thrown; });
        if (!started) break;
      }
    }
    go = true;
    go.notify_all();
    queue.Work();
  }
  return queue.Finish(beforeRetries);
}

}  // namespace zarquex
