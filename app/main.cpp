// zarquex ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>

#include "app/arguments.h"
#include "app/console_text.h"
#include "app/extract_map.h"
#include "platform/cmdline.h"
#include "platform/console.h"

namespace {

// Exit statuses: 0 map saved, 1 the run failed, 2 usage text shown.
constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace zarquex;
  // ExtractMap reports its own failures; this catches what is left (out of
  // memory while the arguments are read, say), so nothing ends in an abort.
  try {
    std::string why;
    auto args = CheckArguments(ProgramArguments(argc, argv), why);
    if (!args) {
      PrintUsage();
      if (!why.empty()) ReportError(why);
      return kUsageStatus;
    }
    return ExtractMap(args->RomPath, args->Level, args->Plane);
  } catch (...) {
    ReportError(CurrentExceptionCause());  // allocates nothing
    return kFailureStatus;
  }
}
