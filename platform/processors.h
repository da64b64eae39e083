// How many processors this process may use, and keeping a thread off one.
#pragma once

#include <memory>

namespace zarquex {

// The processors the system lets this process use, at least 1: fewer than
// the machine has where the process is kept to some of them (`taskset`, a
// container's CPU set, a job object's affinity on Windows).
unsigned UsableProcessors();

// The processor the calling thread runs on now; -1 where the system does
// not say.
int CurrentProcessor();

// Keeps the calling thread off `processor` from construction until Release
// (or the end of the object), where it may use others: the system moves it
// at once. Afterwards the thread may run wherever it could before, and it
// stays where it is until the system has a reason to move it. Nothing
// changes where `processor` is -1, where it is the only one the thread may
// use, or where the system offers no such control.
class TProcessorAvoidance {
 public:
  explicit TProcessorAvoidance(int processor);
  ~TProcessorAvoidance();
  TProcessorAvoidance(const TProcessorAvoidance&) = delete;
  TProcessorAvoidance& operator=(const TProcessorAvoidance&) = delete;

  // True while the thread is kept off the processor.
  bool Active() const { return saved_ != nullptr; }
  void Release();

 private:
  struct TSavedAffinity;
  std::unique_ptr<TSavedAffinity> saved_;  // what the thread could use before; null when nothing changed
};

}  // namespace zarquex
