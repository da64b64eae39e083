// zarquex [OPTIONS] ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>
#include <string_view>

#include "app/command.h"
#include "app/console_text.h"
#include "app/failure_cause.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/interrupts.h"

namespace {

// Exit statuses: 0 map saved (or help shown), 1 the run failed, 2 usage
// text shown (kUsageStatus).
constexpr int kFailureStatus = 1;

}  // namespace

int main(int argc, char** argv) {
  using namespace zarquex;
  OpenClosedStandardStreams();
  InstallInterruptHandlers();
  bool usage = false;
  // Where the main thread begins: whatever escapes the command (memory
  // running out while the arguments are read, say) ends as a failure, so
  // that nothing ends in an abort.
  const TResult<void> ran = Caught(
      [&]() -> TResult<void> {
        const TResult<TCommand> command = ReadCommand(ProgramArguments(argc, argv), ProgramAsCalled(argc, argv));
        if (!command) {
          usage = true;
          return Failure(command.Cause());
        }
        return RunCommand(*command);
      },
      [](std::string_view cause) { return std::string(cause); });
  if (ran) return 0;
  if (usage) return RefuseArguments(ran.Cause());
  if (!ran.Cause().empty()) ReportError(ran.Cause());
  return kFailureStatus;
}
