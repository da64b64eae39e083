#include "app/level_list.h"

#include <algorithm>

#include "app/failure_cause.h"
#include "platform/console.h"
#include "platform/quoted.h"
#include "render/vdp.h"
#include "rom/resources.h"
#include "rom/romimage.h"

namespace zarquex {

namespace {

// Whether a record can be one the game reads: its packed data begins
// inside the ROM (where it states data at all) and it unpacks into at most
// `most` bytes, in whole units of `unit` bytes.
bool RecordFits(const TDirectoryRecord& record, std::uint64_t romSize, std::uint32_t most, std::uint32_t unit) {
  if (record.UnpackedSize > most || record.UnpackedSize % unit != 0) return false;
  return record.UnpackedSize == 0 || std::uint64_t{kResourceDirectory} + record.PackedOffset < romSize;
}

std::string Bytes(std::uint32_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace

TResult<std::vector<TLevelSummary>> ListLevels(TStream& rom) {
  std::vector<TLevelSummary> levels;
  for (int n = 0; n < 256; ++n) {
    const auto level = static_cast<std::uint8_t>(n);
    const std::uint8_t index = LevelIndex(level);
    // A record cut by the ROM's end states nothing; the pattern record
    // lies before the layout record, so it is whole too.
    if (!RecordPresent(rom, LayoutRecord(index))) continue;
    const TDirectoryRecord layout = ReadDirectoryRecord(rom, LayoutRecord(index));
    const TDirectoryRecord patterns = ReadDirectoryRecord(rom, PatternRecord(index));
    if (layout.UnpackedSize == 0) continue;
    // Any other file has records too: its bytes at their places. The
    // game's have their data and the level's palette inside the ROM, and
    // no more data than its format holds, its patterns whole tiles.
    const std::uint64_t size = rom.Size();
    if (!RecordFits(layout, size, kLayoutBytesUsed, 1)) continue;
    if (!RecordFits(patterns, size, kPatternBytesUsed, kPatternBytes)) continue;
    if (std::uint64_t{PaletteOffset(index)} + kPaletteBytes > size) continue;
    TLevelSummary summary;
    summary.Level = level;
    summary.LayoutBytes = layout.UnpackedSize;
    summary.PatternBytes = patterns.UnpackedSize;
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
  return "level " + std::to_string(level.Level) + ": layout " + Bytes(level.LayoutBytes) + ", patterns " +
         Bytes(level.PatternBytes) + ", " + std::to_string(level.Colours) +
         (level.Colours == 1 ? " colour" : " colours");
}

TFailure NotAGameRom(const std::string& romPath) {
  return Failure(Quoted(romPath) + " does not look like a ROM image of Vektorion: no level's directory records " +
                     "hold a map that fits in it",
                 TFailureKind::Input);
}

TResult<void> PrintLevelList(const std::string& romPath) {
  const TResult<TRomImage> rom = OpenRomImage(romPath);
  if (!rom) return CannotOpenRom(romPath, rom.Failure());
  if (!rom->Note.empty()) ReportError(rom->Note);
  const TResult<std::vector<TLevelSummary>> levels = ListLevels(*rom->Stream);
  if (!levels) return CannotReadRom(romPath, levels.Failure());
  if (levels->empty()) return NotAGameRom(romPath);
  for (const TLevelSummary& level : *levels) ConsoleWriteNativeLine(LevelSummaryLine(level));
  return {};
}

}  // namespace zarquex
