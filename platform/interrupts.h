// A run stopped from outside (Ctrl-C, `kill`, a closed console) removes the
// files it was writing before it ends, and a closed standard output is no
// reason to stop at all.
//
// The handlers look at a table of kMaxArmedFiles slots; a file that must not
// outlive an interrupt is armed in one of them for exactly as long as it has
// a name that nobody should see. Every picture saved at once holds at most
// one slot, and no run saves as many pictures at once as there are slots, so
// a save always finds one; a save that did not would fail before its first
// byte rather than go unguarded. On POSIX the handler makes only
// async-signal-safe calls (stat, unlink, raise) on paths prepared before
// they were armed, then ends the program by the same signal, so that a
// shell sees 128 + n. On Windows the console control handler, a thread of
// its own, deletes the armed files and leaves the ending to the system's
// default handler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/native_file.h"

namespace zarquex {

// Once, at the start of the program. POSIX: handlers for SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (one that was ignored when the program started stays
// ignored, as under nohup); SIGPIPE ignored, so that a reader that goes
// away costs only the text it did not read; and SIGXFSZ ignored, so that a
// file-size limit fails a save like any other write failure. Windows: a console control
// handler for Ctrl-C, Ctrl-Break and closing the console.
void InstallInterruptHandlers();

// How many files may be armed at once: more than any run saves side by side
// (--all starts at most this many workers, each saving one picture at a
// time).
inline constexpr std::size_t kMaxArmedFiles = 256;

// The cause a save fails with when the table is full: a save that cannot be
// guarded is not started.
inline constexpr const char* kNoArmedSlot = "too many files are being written at once";

// One file an interrupt removes while it is armed.
class TInterruptCleanup {
 public:
  TInterruptCleanup() = default;
  ~TInterruptCleanup() { Disarm(); }
  TInterruptCleanup(const TInterruptCleanup&) = delete;
  TInterruptCleanup& operator=(const TInterruptCleanup&) = delete;

  // The name to remove: relative to `folder` where that is an open folder
  // handle (POSIX), else a whole path. Set only while disarmed.
  void SetPath(std::string path, native::TFileHandle folder = native::kNoFile) {
    path_ = std::move(path);
    folder_ = folder;
  }
  const std::string& Path() const { return path_; }
  native::TFileHandle Folder() const { return folder_; }
  // The file the name is meant to hold. Once known, the handler removes the
  // name only while it still holds that file, never another file that took
  // the name (POSIX; on Windows nothing can take a name of an open file).
  void Identify(native::TFileHandle file);

  // False, with nothing armed, when every slot is taken.
  [[nodiscard]] bool Arm();
  // After Disarm() returns, no handler looks at this file any more.
  void Disarm();
  bool Armed() const { return slot_ >= 0; }

  // For the handler: what it needs, read without locks.
  const char* CPath() const { return path_.c_str(); }
  bool Identified() const { return identified_.load(std::memory_order_acquire); }
  std::uint64_t Device() const { return device_.load(std::memory_order_relaxed); }
  std::uint64_t Inode() const { return inode_.load(std::memory_order_relaxed); }

 private:
  std::string path_;
  native::TFileHandle folder_ = native::kNoFile;
  std::atomic<bool> identified_{false};
  std::atomic<std::uint64_t> device_{0};
  std::atomic<std::uint64_t> inode_{0};
  int slot_ = -1;
};

// Holds the handler back for a step that must not be split by it (arming a
// name and making it, renaming and disarming), since the handler runs beside
// the program's other threads: the console control handler's own thread on
// Windows, any thread a signal lands on under POSIX. Under POSIX a stop
// signal waits for the steps that other threads are inside, and no step
// begins once a stop has begun; a handler that interrupts a step of its own
// thread finds either the name or nothing.
class TInterruptHoldBack {
 public:
  TInterruptHoldBack();
  ~TInterruptHoldBack();
  TInterruptHoldBack(const TInterruptHoldBack&) = delete;
  TInterruptHoldBack& operator=(const TInterruptHoldBack&) = delete;
};

}  // namespace zarquex
