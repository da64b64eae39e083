#include "platform/faults.h"

#include <new>

namespace zarquex {

namespace {

// The program's one mutable global: tests set it, product code only asks it.
TFaultRule& Hook() {
  static TFaultRule hook;
  return hook;
}

}  // namespace

void SetFaultHook(TFaultRule hook) { Hook() = std::move(hook); }
bool FaultInjected(TFault fault) { return Hook() && Hook()(fault); }

void FailAllocationIfInjected(TFault memory) {
  if (FaultInjected(memory)) throw std::bad_alloc();
}

}  // namespace zarquex
