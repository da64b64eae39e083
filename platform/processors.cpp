/*
 * Asks the system which processors are usable and moves the calling thread off one, with an
 * implementation per system chosen at compile time. The constructor fills saved_ only once the
 * system has accepted the narrower mask, so a non-null saved_ means there is a mask to put back.
 * Both the change and Release act on the calling thread, so they must run on the same one.
 */
#include "platform/processors.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <bit>
#include "platform/windows_api.h"
#endif

namespace zarquex {

unsigned UsableProcessors() {
#if defined(__linux__)
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  // The mask comes back as zero for a process with threads in several processor groups; the count
  // below then serves instead.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
#endif
  // hardware_concurrency may return 0 when it cannot tell.
  return std::max(1u, std::thread::hardware_concurrency());
}

int CurrentProcessor() {
#if defined(__linux__)
  return ::sched_getcpu();
#elif defined(_WIN32)
  return static_cast<int>(::GetCurrentProcessorNumber());
#else
  return -1;
#endif
}

#if defined(__linux__)

struct TProcessorAvoidance::TSavedAffinity {
  cpu_set_t Allowed;
};

TProcessorAvoidance::TProcessorAvoidance(int processor) {
  if (processor < 0 || processor >= CPU_SETSIZE) return;
  auto saved = std::make_unique<TSavedAffinity>();
  CPU_ZERO(&saved->Allowed);
  if (::sched_getaffinity(0, sizeof saved->Allowed, &saved->Allowed) != 0) return;
  cpu_set_t others = saved->Allowed;
  CPU_CLR(processor, &others);
  // With {2} allowed, avoiding 2 would leave nothing to run on; with {0, 1}, avoiding 5 changes
  // nothing. Either way saved_ stays null.
  if (CPU_COUNT(&others) == 0 || CPU_EQUAL(&others, &saved->Allowed)) return;
  if (::sched_setaffinity(0, sizeof others, &others) == 0) saved_ = std::move(saved);
}

void TProcessorAvoidance::Release() {
  if (saved_) ::sched_setaffinity(0, sizeof saved_->Allowed, &saved_->Allowed);
  // Makes a second Release, such as the destructor's after an explicit one, do nothing.
  saved_.reset();
}

#elif defined(_WIN32)

struct TProcessorAvoidance::TSavedAffinity {
  DWORD_PTR Allowed;
};

TProcessorAvoidance::TProcessorAvoidance(int processor) {
  DWORD_PTR process = 0, system = 0;
  if (processor < 0 || processor >= 64 || !::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return;
  // For a process mask of 0b1111 and processor 2 this gives 0b1011.
  const DWORD_PTR others = process & ~(DWORD_PTR{1} << processor);
  if (others == 0 || others == process) return;
  // The thread's own mask, which the call hands back, is what it returns to.
  const DWORD_PTR before = ::SetThreadAffinityMask(::GetCurrentThread(), others);
  if (before != 0) saved_ = std::make_unique<TSavedAffinity>(TSavedAffinity{before});
}

void TProcessorAvoidance::Release() {
  if (saved_) ::SetThreadAffinityMask(::GetCurrentThread(), saved_->Allowed);
  saved_.reset();
}

#else

struct TProcessorAvoidance::TSavedAffinity {};

TProcessorAvoidance::TProcessorAvoidance(int) {}

void TProcessorAvoidance::Release() { saved_.reset(); }

#endif

TProcessorAvoidance::~TProcessorAvoidance() { Release(); }

}  // namespace zarquex
