#include "app/level_list.h"

#include <algorithm>

#include "app/arguments.h"
#include "app/console_text.h"
#include "platform/console.h"
#include "platform/quoted.h"
#include "render/vdp.h"
#include "rom/resources.h"
#include "rom/romimage.h"

namespace zarquex {

TResult<std::vector<TLevelSummary>> ListLevels(TStream& rom) {
  std::vector<TLevelSummary> levels;
  for (int n = 0; n < 256; ++n) {
    const auto level = static_cast<std::uint8_t>(n);
    const std::uint8_t index = LevelIndex(level);
    // A record cut by the ROM's end states nothing; the pattern record
    // lies before the layout record, so it is whole too.
    if (!RecordPresent(rom, LayoutRecord(index))) continue;
    const TDirectoryRecord layout = ReadDirectoryRecord(rom, LayoutRecord(index));
    if (layout.UnpackedSize == 0) continue;
    TLevelSummary summary;
    summary.Level = level;
    summary.LayoutBytes = layout.UnpackedSize;
    summary.PatternBytes = ReadDirectoryRecord(rom, PatternRecord(index)).UnpackedSize;
    TPalette palette = ConvertPalette(ReadPaletteBytes(rom, index));
    std::sort(palette.begin(), palette.end());
    const auto distinct = static_cast<int>(std::unique(palette.begin(), palette.end()) - palette.begin());
    summary.Colours = distinct - (palette[0] == 0 ? 1 : 0);
    levels.push_back(summary);
  }
  if (rom.Failed()) return Failure(rom.Error());
  return levels;
}

std::string LevelSummaryLine(const TLevelSummary& level) {
  return "level " + std::to_string(level.Level) + ": layout " + std::to_string(level.LayoutBytes) +
         " bytes, patterns " + std::to_string(level.PatternBytes) + " bytes, " + std::to_string(level.Colours) +
         (level.Colours == 1 ? " colour" : " colours");
}

int RunListLevels(const std::vector<std::string>& operands) {
  if (operands.size() != 1) return RefuseArguments("--list takes one argument, the ROM image: zarquex --list ROM");
  const std::string& romPath = operands[0];
  if (const std::string problem = RomPathProblem(romPath); !problem.empty()) {
    return RefuseArguments("cannot open ROM image " + Quoted(romPath) + ": " + problem);
  }
  const TResult<TRomImage> rom = OpenRomImage(romPath);
  if (!rom) {
    ReportError("cannot open ROM image " + Quoted(romPath) + ": " + rom.Cause());
    return 1;
  }
  if (!rom->Note.empty()) ReportError(rom->Note);
  const TResult<std::vector<TLevelSummary>> levels = ListLevels(*rom->Stream);
  if (!levels) {
    ReportError("cannot read ROM image " + Quoted(romPath) + ": " + levels.Cause());
    return 1;
  }
  for (const TLevelSummary& level : *levels) ConsoleWriteLine(LevelSummaryLine(level));
  return 0;
}

}  // namespace zarquex
