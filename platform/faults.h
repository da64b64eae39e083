// A seam for tests that make one step of saving a picture fail on purpose:
// a file operation, an allocation, a worker thread's start, zlib's start.
// With no hook set (the normal case) nothing fails artificially.
#pragma once

#include <functional>
#include <utility>

namespace zarquex {

enum class FileOp {
  Create, Write, Close, Rename,  // the write streams' system calls
  Unnamed,                       // a file with no name: the system has none (it falls back to a named one)
  Read,                          // each read of a file
  PictureMemory,                 // the picture's pixel and alpha memory, or the map band's
  BlockMemory,                   // a deflate block's output, on a worker thread
  ThreadStart,                   // each compression worker thread
  ZlibStart,                     // each deflate stream's set-up
};

// The hook is asked before each of these steps, possibly from several
// threads at once; returning true makes that step fail as if the system had
// refused it (an allocation by throwing std::bad_alloc, as the allocator
// would).
using FileFaultHook = std::function<bool(FileOp)>;
void SetFileFaultHook(FileFaultHook hook);
bool FileFaultInjected(FileOp op);

// Sets a hook for one scope.
class TScopedFaultHook {
 public:
  explicit TScopedFaultHook(FileFaultHook hook) { SetFileFaultHook(std::move(hook)); }
  ~TScopedFaultHook() { SetFileFaultHook(nullptr); }
  TScopedFaultHook(const TScopedFaultHook&) = delete;
  TScopedFaultHook& operator=(const TScopedFaultHook&) = delete;
};

}  // namespace zarquex
