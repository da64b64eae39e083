// A run stopped from outside (Ctrl-C, `kill`, a closed console) removes the
// file it was writing before it ends, and a closed standard output is no
// reason to stop at all.
//
// The handlers look at a few fixed slots; a file that must not outlive an
// interrupt is armed in one of them for exactly as long as it has a name
// that nobody should see. On POSIX the handler makes only async-signal-safe
// calls (stat, unlink, raise) on a path prepared before it was armed, then
// ends the program by the same signal, so that a shell sees 128 + n. On
// Windows the console control handler, a thread of its own, deletes the
// armed files and leaves the ending to the system's default handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/native_file.h"

namespace zarquex {

// Once, at the start of the program. POSIX: handlers for SIGINT, SIGTERM,
// SIGHUP and SIGQUIT (one that was ignored when the program started stays
// ignored, as under nohup), and SIGPIPE ignored, so that a reader that goes
// away costs only the text it did not read. Windows: a console control
// handler for Ctrl-C, Ctrl-Break and closing the console.
void InstallInterruptHandlers();

// One file an interrupt removes while it is armed. At most a few are armed
// at once (the tool writes one picture at a time); beyond that Arm() leaves
// a file unguarded and returns false.
class TInterruptCleanup {
 public:
  TInterruptCleanup() = default;
  ~TInterruptCleanup() { Disarm(); }
  TInterruptCleanup(const TInterruptCleanup&) = delete;
  TInterruptCleanup& operator=(const TInterruptCleanup&) = delete;

  // The name to remove. Set only while disarmed.
  void SetPath(std::string path) { path_ = std::move(path); }
  const std::string& Path() const { return path_; }
  // The file the name is meant to hold. Once known, the handler removes the
  // name only while it still holds that file, never another file that took
  // the name (POSIX; on Windows nothing can take a name of an open file).
  void Identify(native::TFileHandle file);

  bool Arm();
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
  std::atomic<bool> identified_{false};
  std::atomic<std::uint64_t> device_{0};
  std::atomic<std::uint64_t> inode_{0};
  int slot_ = -1;
};

// Windows: holds the console control handler back for a step that must not
// be split by it (creating and arming, renaming and disarming), since that
// handler runs beside the program. POSIX: nothing; a signal handler that
// interrupts such a step finds either the name or nothing.
class TInterruptHoldBack {
 public:
  TInterruptHoldBack();
  ~TInterruptHoldBack();
  TInterruptHoldBack(const TInterruptHoldBack&) = delete;
  TInterruptHoldBack& operator=(const TInterruptHoldBack&) = delete;
};

}  // namespace zarquex
