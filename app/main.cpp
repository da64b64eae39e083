// zarquex [OPTIONS] ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>

#include "app/command.h"
#include "app/console_text.h"
#include "app/failure_cause.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/interrupts.h"

namespace {

// Exit statuses: 0 map saved (or help shown), 1 the run failed, 2 the
// command line does not fit (kUsageStatus).
constexpr int kFailureStatus = 1;

}  // namespace

int main(int argc, char** argv) {
  using namespace zarquex;
  OpenClosedStandardStreams();
  InstallInterruptHandlers();
  // Where the main thread begins: whatever escapes the command (memory
  // running out while the arguments are read, say) ends as a failure, so
  // that nothing ends in an abort.
  const TResult<void> ran = Caught(
      [&]() -> TResult<void> {
        const TResult<TCommand> command = ReadCommand(ProgramArguments(argc, argv), ProgramAsCalled(argc, argv));
        if (!command) return command.Failure();
        return RunCommand(*command);
      },
      [](const TFailure& thrown) { return thrown; });
  if (ran) return 0;
  switch (ran.Kind()) {
    case TFailureKind::Usage:
      PrintUsage();
      ReportError(ran.Cause() + "; try 'zarquex --help'");
      return kUsageStatus;
    case TFailureKind::Option:
      ReportError(ran.Cause() + "; try 'zarquex --help'");
      return kUsageStatus;
    case TFailureKind::Reported: return kFailureStatus;
    case TFailureKind::Input:
    case TFailureKind::Output:
    case TFailureKind::OutOfMemory: break;
  }
  ReportError(ran.Cause());
  return kFailureStatus;
}
