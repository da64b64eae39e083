// The whole-game run with what a test needs beside a user's command line:
// a set number of pictures drawn at once, and saves made to fail or to take
// the named-temporary-file path through the fault seam. Used by the tests
// of concurrent output and by .ci/interrupts.sh.
//
//   zarquex-probe WORKERS FAULT ZARQUEX-ARGUMENTS...
//
// FAULT: "none"; "named" (no file without a name, as on a file system or
// system that has none); "half" (every second save fails at its rename);
// "memory" (the first three pictures find no memory for their rows);
// "nomemory" (no picture ever does); "nosync" (the file system cannot sync).
#include <atomic>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/command.h"
#include "platform/console.h"
#include "platform/faults.h"
#include "platform/interrupts.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  OpenClosedStandardStreams();
  InstallInterruptHandlers();
  if (argc < 4) {
    std::fputs("usage: zarquex-probe WORKERS FAULT ZARQUEX-ARGUMENTS...\n", stderr);
    return 2;
  }
  const auto workers = static_cast<unsigned>(std::stoul(argv[1]));
  const std::string fault = argv[2];
  std::atomic<unsigned> renames{0}, rows{0};
  if (fault == "named") {
    SetFaultHook([](TFault op) { return op == TFault::FileUnnamed; });
  } else if (fault == "half") {
    SetFaultHook([&renames](TFault op) { return op == TFault::FileRename && renames++ % 2 == 0; });
  } else if (fault == "memory") {
    SetFaultHook([&rows](TFault op) { return op == TFault::PictureMemory && rows++ < 3; });
  } else if (fault == "nomemory") {
    SetFaultHook([](TFault op) { return op == TFault::PictureMemory; });
  } else if (fault == "nosync") {
    SetFaultHook([](TFault op) { return op == TFault::SyncUnsupported; });
  } else if (fault != "none") {
    std::fputs("zarquex-probe: FAULT is none, named, half, memory, nomemory or nosync\n", stderr);
    return 2;
  }
  const std::vector<std::string> args(argv + 3, argv + argc);
  TResult<TCommand> command = ReadCommand(args, "zarquex");
  if (!command || !std::holds_alternative<TAllLevelsCommand>(*command)) {
    std::fputs("zarquex-probe: the arguments must be those of a run with --all\n", stderr);
    return 2;
  }
  std::get<TAllLevelsCommand>(*command).Plan.Workers = workers;
  // As the program's main turns the run's result into its status.
  const TResult<void> ran = RunCommand(*command);
  if (ran) return 0;
  if (ran.Kind() != TFailureKind::Reported) ReportError(ran.Cause());
  return 1;
}
