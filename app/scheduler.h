// The scheduler of a run's files: which thread makes which, how many at
// once, and a second try for those that ran out of memory.
//
// Threads: the calling thread is one of the workers; up to Workers - 1
// helpers are started beside it, each only where its share of memory fits
// beside those before it. Every worker takes the next task not taken
// (each task is done by exactly one worker) until none is left or the run
// is stopped. The retries run afterwards on the calling thread alone, in
// task order, once the helpers are joined. The tasks' body must be safe to
// call from several workers at once; the scheduler's own state is its own.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "platform/result.h"

namespace zarquex {

struct TSchedule {
  std::size_t Tasks = 0;
  // Workers at most: 0 for one per usable processor. Never more than the
  // tasks, nor than kMaxArmedFiles (platform/interrupts.h).
  unsigned Workers = 1;
  // Whether a task that fails with TFailureKind::OutOfMemory is tried
  // again, alone, once the others are done: it may well fit then.
  bool RetryOutOfMemory = false;
};

// Does task `task`; `lastTry` when no further try follows (the body then
// says its failure rather than leave it to a retry).
using TTaskBody = std::function<TResult<void>(std::size_t task, bool lastTry)>;
// Called on the calling thread between the first round and the retries
// (whether or not there are any), with the tasks to be tried again, in
// order: to hand back what the others no longer need.
using TBeforeRetries = std::function<void(std::span<const std::size_t> retries)>;

// Runs every task. A task's failure is
// - Reported: noted, and the others go on;
// - OutOfMemory with retries on: the task is tried again alone at the end;
// - anything else: the run's own; no further task is begun, and it is the
//   result once the tasks begun are done.
// Otherwise the result is Reported() when any task failed, else success.
TResult<void> RunTasks(const TSchedule& schedule, const TTaskBody& body, const TBeforeRetries& beforeRetries = {});

}  // namespace zarquex
