// zarquex [OPTIONS] ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>

#include "app/all_levels.h"
#include "app/arguments.h"
#include "app/console_text.h"
#include "app/failure_cause.h"
#include "app/html_page.h"
#include "app/installed.h"
#include "app/map_job.h"
#include "app/options.h"
#include "app/output_place.h"
#include "app/run_notes.h"
#include "app/sheets.h"
#include "app/tiled_map.h"
#include "platform/cmdline.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/interrupts.h"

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
    auto usage = [](const std::string& why) {
      PrintUsage();
      ReportError(why);
      return kUsageStatus;
    };
    const TResult<TCommandLine> line = ParseOptions(ProgramArguments(argc, argv));
    if (!line) return usage(line.Cause());
    const TOptions& options = line->Options;
    if (options.Help) {
      PrintHelp(ProgramName(argc, argv), DemoRom(ProgramDirectory()));
      return 0;
    }
    if (options.Version) {
      PrintVersion();
      return 0;
    }
    const TResult<TSheetChoice> sheets = SheetChoiceFromOptions(options);
    if (!sheets) return usage(sheets.Cause());
    if (options.All) return RunAllLevels(options, *sheets, line->Operands);
    if (options.Levels) return usage("option '--levels' chooses the levels of --all: it needs --all");
    TResult<TMapArguments> args = CheckArguments(line->Operands);
    if (!args) return usage(args.Cause());
    if (const std::string hint = SwappedArgumentsHint(line->Operands); !hint.empty()) ReportError(hint);
    if (const auto& priority = options.Priority) args->Priority = *priority == "low" ? TPriority::Low : TPriority::High;

    const TResult<TOutputPlace> place = ChooseOutputPlace(options.OutputDir);
    if (!place) {
      ReportError(place.Cause());
      return kFailureStatus;
    }
    TMapJob job;
    job.Format = options.Indexed ? TMapFormat::Indexed : TMapFormat::Rgba16;
    job.Progress = options.Quiet ? TProgressText::Hidden : TProgressText::Shown;
    job.Engine = options.Zlib ? TDeflateEngine::Zlib : TDeflateEngine::TileMap;
    if (const TResult<void> saved = ExtractMap(*args, *place, job); !saved) {
      ReportError(saved.Cause());
      return kFailureStatus;
    }
    int status = 0;
    if (sheets->Any()) status = WriteLevelSheets(*args, *sheets, *place, job);
    if (options.Tiled && WriteLevelTiledMap(*args, *place, job) != 0) status = kFailureStatus;
    if (options.Html && WriteSingleLevelPage(args->RomPath, args->Level, *place) != 0) status = kFailureStatus;
    return status;
  } catch (...) {
    ReportError(CurrentExceptionCause());  // allocates nothing
    return kFailureStatus;
  }
}
