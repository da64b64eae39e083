// zarquex [OPTIONS] ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>

#include "app/all_levels.h"
#include "app/arguments.h"
#include "app/console_text.h"
#include "app/extract_map.h"
#include "app/options.h"
#include "app/sheets.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/filesystem.h"

namespace {

// Exit statuses: 0 map saved (or help shown), 1 the run failed, 2 usage text shown.
constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace zarquex;
  // ExtractMap reports its own failures; this catches what is left (out of
  // memory while the arguments are read, say), so nothing ends in an abort.
  try {
    std::string why;
    const auto line = ParseOptions(ProgramArguments(argc, argv), why);
    if (!line) {
      PrintUsage();
      ReportError(why);
      return kUsageStatus;
    }
    if (line->Options.Help) {
      PrintHelp();
      return 0;
    }
    if (line->Options.Version) {
      PrintVersion();
      return 0;
    }
    const auto sheets = SheetChoiceFromOptions(line->Options, why);
    if (!sheets) {
      PrintUsage();
      ReportError(why);
      return kUsageStatus;
    }
    if (line->Options.All) return RunAllLevels(line->Options, *sheets, line->Operands);
    if (line->Options.Levels) {
      PrintUsage();
      ReportError("option '--levels' chooses the levels of --all: it needs --all");
      return kUsageStatus;
    }
    auto args = CheckArguments(line->Operands, why);
    if (!args) {
      PrintUsage();
      if (!why.empty()) ReportError(why);
      return kUsageStatus;
    }
    if (const auto& priority = line->Options.Priority) {
      args->Priority = *priority == "low" ? TPriority::Low : TPriority::High;
    }
    const TMapFormat format = line->Options.Indexed ? TMapFormat::Indexed : TMapFormat::Rgba16;
    if (const auto& dir = line->Options.OutputDir) {
      if (!DirectoryExists(*dir)) {
        ReportError("cannot write into '" + *dir + "': " + (FileExists(*dir) ? "not a directory" : "no such directory"));
        return kFailureStatus;
      }
      const std::string directory = DirectoryPrefix(*dir);
      const int status = ExtractMapInto(directory, *args, format);
      if (status != 0 || !sheets->Any()) return status;
      return WriteLevelSheets(*args, format, *sheets, directory, false);
    }
    const int status = ExtractMap(*args, format);
    if (status != 0 || !sheets->Any()) return status;
    return WriteLevelSheets(*args, format, *sheets, ProgramDirectory(), true);
  } catch (...) {
    ReportError(CurrentExceptionCause());  // allocates nothing
    return kFailureStatus;
  }
}
