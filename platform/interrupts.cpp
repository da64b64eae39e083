#include "platform/interrupts.h"

#include <array>
#include <thread>

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#endif

namespace zarquex {

namespace {

// The one piece of program-wide mutable state the handlers need: the armed
// files, and how many handlers are looking at them right now.
struct TArmedFiles {
  std::array<std::atomic<const TInterruptCleanup*>, kMaxArmedFiles> Slots{};
  std::atomic<int> Looking{0};
#ifndef _WIN32
  // A stop has begun, and how many threads are inside a held-back step.
  std::atomic<int> Stopping{0};
  std::atomic<int> Holding{0};
#endif
};

TArmedFiles& ArmedFiles() {
  static TArmedFiles armed;
  return armed;
}

static_assert(std::atomic<const TInterruptCleanup*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

#ifdef _WIN32

// Recursive, so that a file is disarmed the same way inside a held-back
// step and outside one.
CRITICAL_SECTION& HoldBackLock() {
  static struct TLock {
    CRITICAL_SECTION Section;
    TLock() { ::InitializeCriticalSection(&Section); }
  } lock;
  return lock.Section;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  // Kept until the process ends: no rename may follow the deletion.
  ::EnterCriticalSection(&HoldBackLock());
  for (auto& slot : ArmedFiles().Slots) {
    if (const TInterruptCleanup* file = slot.load(std::memory_order_acquire)) ::DeleteFileA(file->CPath());
  }
  return FALSE;  // the system's default handler ends the process
}

#else

// How deep this thread is in held-back steps, so that a handler that
// interrupts one of them does not wait for it.
thread_local int tHoldingDepth = 0;

// The handler waits for the held-back steps of other threads: each ends in
// a few system calls, with its name armed and made, or never begins. Bounded,
// should a thread be stopped inside one by a debugger.
void WaitForHeldBackSteps() {
  const int own = tHoldingDepth > 0 ? 1 : 0;
  const struct timespec pause {0, 20000};
  for (int i = 0; i < 100000 && ArmedFiles().Holding.load() > own; ++i) ::nanosleep(&pause, nullptr);
}

void RemoveArmedFiles() {
  for (auto& slot : ArmedFiles().Slots) {
    const TInterruptCleanup* file = slot.load();
    if (file == nullptr) continue;
    const int folder = file->Folder() == native::kNoFile ? AT_FDCWD : static_cast<int>(file->Folder());
    if (file->Identified()) {
      struct stat st {};
      if (::fstatat(folder, file->CPath(), &st, 0) != 0) continue;
      if (static_cast<std::uint64_t>(st.st_dev) != file->Device() ||
          static_cast<std::uint64_t>(st.st_ino) != file->Inode())
        continue;
    }
    ::unlinkat(folder, file->CPath(), 0);
  }
}

// Installed with SA_RESETHAND: the default action is back in place when
// this runs, and the signal raised again ends the program by it once the
// handler returns.
void OnStopSignal(int signal) {
  const int savedErrno = errno;
  ArmedFiles().Stopping.store(1);
  WaitForHeldBackSteps();
  ArmedFiles().Looking.fetch_add(1);
  RemoveArmedFiles();
  ArmedFiles().Looking.fetch_sub(1);
  ::raise(signal);
  errno = savedErrno;
}

#endif

}  // namespace

void InstallInterruptHandlers() {
  ArmedFiles();
#ifdef _WIN32
  HoldBackLock();
  ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  ::sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  // A file-size limit then fails the write that crosses it ("File too
  // large") instead of ending the run unannounced.
  ::sigaction(SIGXFSZ, &ignore, nullptr);
#endif
}

void TInterruptCleanup::Identify(native::TFileHandle file) {
#ifndef _WIN32
  struct stat st {};
  if (::fstat(static_cast<int>(file), &st) != 0) return;
  device_.store(static_cast<std::uint64_t>(st.st_dev), std::memory_order_relaxed);
  inode_.store(static_cast<std::uint64_t>(st.st_ino), std::memory_order_relaxed);
  identified_.store(true, std::memory_order_release);
#else
  (void)file;
#endif
}

bool TInterruptCleanup::Arm() {
  if (slot_ >= 0) return true;
  auto& slots = ArmedFiles().Slots;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const TInterruptCleanup* none = nullptr;
    if (slots[i].compare_exchange_strong(none, this, std::memory_order_acq_rel)) {
      slot_ = static_cast<int>(i);
      return true;
    }
  }
  return false;
}

void TInterruptCleanup::Disarm() {
  if (slot_ < 0) return;
  const TInterruptHoldBack holdBack;
  ArmedFiles().Slots[static_cast<std::size_t>(slot_)].store(nullptr);
  slot_ = -1;
  // A handler on another thread may still be reading the path. It ends the
  // program when it is done, so waiting for it costs nothing.
  while (ArmedFiles().Looking.load() != 0) std::this_thread::yield();
}

#ifdef _WIN32
TInterruptHoldBack::TInterruptHoldBack() { ::EnterCriticalSection(&HoldBackLock()); }
TInterruptHoldBack::~TInterruptHoldBack() { ::LeaveCriticalSection(&HoldBackLock()); }
#else
// The count goes up before the look at the stop, and the handler's store of
// the stop comes before its look at the count: one of them sees the other,
// so either the handler waits for this step, or the step never begins.
TInterruptHoldBack::TInterruptHoldBack() {
  if (tHoldingDepth++ > 0) return;
  ArmedFiles().Holding.fetch_add(1);
  if (ArmedFiles().Stopping.load() != 0) {
    ArmedFiles().Holding.fetch_sub(1);
    // The handler that set it ends the program.
    for (;;) ::pause();
  }
}

TInterruptHoldBack::~TInterruptHoldBack() {
  if (--tHoldingDepth > 0) return;
  ArmedFiles().Holding.fetch_sub(1);
}
#endif

}  // namespace zarquex
