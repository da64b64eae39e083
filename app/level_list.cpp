#include "app/level_list.h"

#include <algorithm>

#include "app/failure_cause.h"
#include "platform/console.h"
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

TResult<void> PrintLevelList(const std::string& romPath) {
  const TResult<TRomImage> rom = OpenRomImage(romPath);
  if (!rom) return CannotOpenRom(romPath, rom.Failure());
  if (!rom->Note.empty()) ReportError(rom->Note);
  const TResult<std::vector<TLevelSummary>> levels = ListLevels(*rom->Stream);
  if (!levels) return CannotReadRom(romPath, levels.Failure());
  for (const TLevelSummary& level : *levels) ConsoleWriteLine(LevelSummaryLine(level));
  return {};
}

}  // namespace zarquex
