// zarquex [OPTIONS] ROM LEVEL PLANE: draws a Vektorion level map as a PNG picture.
#include <string>

#include "app/arguments.h"
#include "app/console_text.h"
#include "app/extract_map.h"
#include "app/options.h"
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
    const TDeflateEngine engine = line->Options.Zlib ? TDeflateEngine::Zlib : TDeflateEngine::TileMap;
    if (const auto& dir = line->Options.OutputDir) {
      if (!DirectoryExists(*dir)) {
        ReportError("cannot write into '" + *dir + "': " + (FileExists(*dir) ? "not a directory" : "no such directory"));
        return kFailureStatus;
      }
      return ExtractMapInto(DirectoryPrefix(*dir), *args, format, engine);
    }
    return ExtractMap(*args, format, engine);
  } catch (...) {
    ReportError(CurrentExceptionCause());  // allocates nothing
    return kFailureStatus;
  }
}
