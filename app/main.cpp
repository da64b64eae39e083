// zarquex [OPTIONS] ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>

#include "app/all_levels.h"
#include "app/arguments.h"
#include "app/console_text.h"
#include "app/extract_map.h"
#include "app/installed.h"
#include "app/options.h"
#include "app/run_notes.h"
#include "app/sheets.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/interrupts.h"
#include "platform/quoted.h"

namespace {

// Exit statuses: 0 map saved (or help shown), 1 the run failed, 2 usage text shown.
constexpr int kFailureStatus = 1;
constexpr int kUsageStatus = 2;

// The demo ROM an installed copy brings along, else the one a build makes
// beside the program; "" when neither is there.
std::string DemoRom(const std::string& programDirectory) {
  using namespace zarquex;
  std::string installed = InstalledDataFile(programDirectory, "zarquex/demo.rom");
  if (!installed.empty() || programDirectory.empty()) return installed;
  const std::string built = programDirectory + "demo.rom";
  return FileKindOf(built) == TFileKind::Regular ? built : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zarquex;
  // ExtractMap reports its own failures; this catches what is left (out of
  // memory while the arguments are read, say), so nothing ends in an abort.
  OpenClosedStandardStreams();
  InstallInterruptHandlers();
  try {
    std::string why;
    const auto line = ParseOptions(ProgramArguments(argc, argv), why);
    if (!line) {
      PrintUsage();
      ReportError(why);
      return kUsageStatus;
    }
    if (line->Options.Help) {
      PrintHelp(ProgramName(argc, argv), DemoRom(ProgramDirectory()));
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
      ReportError(why);
      return kUsageStatus;
    }
    if (const std::string hint = SwappedArgumentsHint(line->Operands); !hint.empty()) ReportError(hint);
    if (const auto& priority = line->Options.Priority) {
      args->Priority = *priority == "low" ? TPriority::Low : TPriority::High;
    }
    const TMapFormat format = line->Options.Indexed ? TMapFormat::Indexed : TMapFormat::Rgba16;
    const TProgressText progress = line->Options.Quiet ? TProgressText::Hidden : TProgressText::Shown;
    const TDeflateEngine engine = line->Options.Zlib ? TDeflateEngine::Zlib : TDeflateEngine::TileMap;
    if (const auto& dir = line->Options.OutputDir) {
      std::string cause;
      if (const TFileKind kind = FileKindOf(*dir, &cause); kind != TFileKind::Directory) {
        if (kind != TFileKind::Missing) cause = NotADirectoryCause();
        ReportError("cannot write into " + Quoted(*dir) + ": " + cause);
        return kFailureStatus;
      }
      const std::string directory = DirectoryPrefix(*dir);
      const int status = ExtractMapInto(directory, *args, format, progress, engine);
      if (status != 0 || !sheets->Any()) return status;
      return WriteLevelSheets(*args, format, *sheets, directory, false);
    }
    // An installed copy's folder belongs to the system's packages: even
    // where it takes a file (as root), the picture goes where the user is.
    if (IsInstalledDirectory(ProgramDirectory(), InstalledProgramDirectories())) {
      const int status = ExtractMapInto(CurrentDirectory(), *args, format, progress, engine);
      if (status != 0 || !sheets->Any()) return status;
      return WriteLevelSheets(*args, format, *sheets, CurrentDirectory(), false);
    }
    const int status = ExtractMap(*args, format, progress, engine);
    if (status != 0 || !sheets->Any()) return status;
    return WriteLevelSheets(*args, format, *sheets, ProgramDirectory(), true);
  } catch (...) {
    ReportError(CurrentExceptionCause());  // allocates nothing
    return kFailureStatus;
  }
}
