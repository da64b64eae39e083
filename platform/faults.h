// The one seam through which tests make a step fail on purpose: a file
// operation, an allocation, a worker thread's start, zlib's start. With no
// hook set (the normal case) nothing fails artificially.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace zarquex {

// The steps that can be made to fail, by what fails.
enum class TFault : std::uint8_t {
  // File operations: the system calls of the file streams.
  FileCreate,
  FileWrite,
  FileClose,
  FileRename,
  FileUnnamed,  // a file with no name: the system has none (it falls back to a named one)
  FileRead,  // each read of a file
  FileSync,         // a written file's data made durable
  FolderSync,       // the names of its folder made durable
  SyncUnsupported,  // either sync, refused by a file system that cannot sync (no failure)
  // Memory.
  PictureMemory,  // the picture's pixel and alpha memory, or the map band's
  BlockMemory,    // a deflate block's output, on a worker thread
  // Threads.
  ThreadStart,  // each compression worker thread
  // zlib.
  ZlibStart,  // each deflate stream's set-up
};

// The rule is asked before each of these steps, possibly from several
// threads at once; returning true makes that step fail as if the system had
// refused it.
using TFaultRule = std::function<bool(TFault)>;
void SetFaultHook(TFaultRule hook);
bool FaultInjected(TFault fault);

// For an allocation step: throws std::bad_alloc, as the allocator would,
// when the hook fails it.
void FailAllocationIfInjected(TFault memory);

// Sets a hook for one scope.
class TScopedFaultHook {
 public:
  explicit TScopedFaultHook(TFaultRule hook) { SetFaultHook(std::move(hook)); }
  ~TScopedFaultHook() { SetFaultHook(nullptr); }
  TScopedFaultHook(const TScopedFaultHook&) = delete;
  TScopedFaultHook& operator=(const TScopedFaultHook&) = delete;
};

}  // namespace zarquex
