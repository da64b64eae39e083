#include "platform/faults.h"

namespace zarquex {

namespace {

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }
bool FileFaultInjected(FileOp op) { return Hook() && Hook()(op); }

}  // namespace zarquex
