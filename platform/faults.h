// A seam for tests that make file operations fail on purpose. With no hook
// set (the normal case) nothing fails artificially.
#pragma once

#include <functional>

namespace zarquex {

enum class FileOp { Create, Write, Close, Rename };

// The hook is asked before each operation of the write streams; returning
// true makes that operation fail as if the system had refused it.
using FileFaultHook = std::function<bool(FileOp)>;
void SetFileFaultHook(FileFaultHook hook);
bool FileFaultInjected(FileOp op);

}  // namespace zarquex
