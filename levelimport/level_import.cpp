/*
 * Rebuilds the layouts of levels inside a ROM image from edited Tiled maps. ImportLevels reads the
 * image and the maps, hands both to ImportMaps and saves the result only while the findings hold
 * no refusal. For each map, ImportMap unpacks the level's layout, rebuilds plane A and then plane
 * B in that one buffer and puts it back, so a later map works on the image as the earlier ones
 * left it. Refusals collect in the shared findings, so one run can report several maps. The
 * header's state is taken before the first change and used after the last.
 */
#include "levelimport/level_import.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "format/layout.h"
#include "output/saved_file.h"
#include "platform/quoted.h"
#include "rom/block_rebuild.h"
#include "rom/resources.h"
#include "rom/rom_writer.h"
#include "rom/romimage.h"
#include "tiled/map_cells.h"

namespace zarquex {

namespace {

// 7402 as "7,402".
std::string Grouped(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 7402, k = 1 leaves 3. The test of k keeps 690 from becoming ",690".
    if (k != 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

std::string Hex(std::uint32_t value) {
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "0x%X", static_cast<unsigned>(value));
  return text.data();
}

// One map's level rebuilt into `rom`; false (with the refusals said) when
// it cannot be.
bool ImportMap(const TTiledMap& map, std::vector<std::uint8_t>& rom, TMapFindings& findings, TLevelChange& change) {
  const std::string where = Quoted(map.Path) + ": ";
  const std::uint8_t index = LevelIndex(map.Level);
  change.Level = map.Level;

  TResult<std::vector<std::uint8_t>> layout = ReadResource(rom, LayoutRecord(index));
  if (!layout) {
    findings.Refuse(where + "level " + std::to_string(map.Level) + "'s layout: " + layout.Cause());
    return false;
  }
  const TResult<std::vector<std::uint8_t>> patterns = ReadResource(rom, PatternRecord(index));
  if (!patterns) {
    findings.Refuse(where + "level " + std::to_string(map.Level) + "'s patterns: " + patterns.Cause());
    return false;
  }

  // Compared with the count before, not with zero: the findings are shared, and an earlier map's
  // refusals must not stop this one.
  const std::size_t refusalsBefore = findings.RefusalCount();
  TPlaneWords words = MapWords(map, findings);
  if (findings.RefusalCount() != refusalsBefore) return false;
  WarnPatternsPastCount(map, words, static_cast<std::uint32_t>(patterns->size() / kPatternBytes), findings);

  bool rebuilt = true;
  auto rebuild = [&](TPlane plane, const std::vector<std::uint16_t>& planeWords, std::size_t& blocksUsed) {
    const TResult<TPlaneRebuild> done = RebuildPlane(*layout, plane, planeWords);
    if (!done) {
      findings.Refuse(where + done.Cause());
      rebuilt = false;
      return;
    }
    change.Cells += done->ChangedCells;
    change.NewBlocks += done->NewDefinitions;
    blocksUsed = done->BlocksUsed;
  };
  // Plane B is tried even when plane A has failed, so that both causes are reported; the flag then
  // keeps a half rebuilt layout out of the image.
  rebuild(TPlane::A, words.A, change.BlocksA);
  rebuild(TPlane::B, words.B, change.BlocksB);
  if (!rebuilt) return false;

  const TResult<TResourceUpdate> placed = ReplaceResource(rom, LayoutRecord(index), *layout);
  if (!placed) {
    findings.Refuse(where + "level " + std::to_string(map.Level) + "'s layout: " + placed.Cause());
    return false;
  }
  change.LayoutChanged = placed->Changed;
  change.OldLayoutBytes = placed->OldPackedBytes;
  change.NewLayoutBytes = placed->NewPackedBytes;
  change.Moved = placed->Moved;
  change.Address = placed->Address;
  return true;
}

// The whole of the ROM image at `path`, as it lies on disk.
TResult<std::vector<std::uint8_t>> ReadRom(const std::string& path) {
  TResult<TRomImage> image = OpenRomImage(path);
  if (!image) return image.Failure();
  if (!image->Note.empty()) {
    return Failure(image->Note + ": an import writes a plain image only; convert the dump to one first",
                   TFailureKind::Input);
  }
  TStream& stream = *image->Stream;
  // Checked before the buffer is made, so that an oversized file costs an error line and not its
  // size in memory.
  if (stream.Size() > kMaxConvertedRomBytes) {
    return Failure("cannot read " + Quoted(path) + ": larger than any ROM image of the game");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
  stream.Seek(0);
  const std::size_t got = stream.Read(bytes);
  if (stream.Failed()) return Failure("cannot read " + Quoted(path) + ": " + stream.Error());
  // A short read without a stream error would otherwise leave zeros at the end of the buffer and
  // pass for a whole image.
  if (got != bytes.size()) return Failure("cannot read " + Quoted(path) + ": it ended early");
  return bytes;
}

}  // namespace

std::string ChangeLine(const TLevelChange& change) {
  std::string line = "level " + std::to_string(change.Level) + ": ";
  if (!change.LayoutChanged) return line + "no change";
  line += std::to_string(change.Cells) + (change.Cells == 1 ? " cell, " : " cells, ");
  line += std::to_string(change.NewBlocks) + (change.NewBlocks == 1 ? " new block" : " new blocks");
  line += " (plane A " + std::to_string(change.BlocksA) + " of 256, plane B " + std::to_string(change.BlocksB) +
          " of 256), layout " + Grouped(change.OldLayoutBytes) + " -> " + Grouped(change.NewLayoutBytes) + " bytes";
  if (change.Moved) line += ", moved to " + Hex(change.Address);
  return line;
}

TImportedRom ImportMaps(std::span<const TTiledMap> maps, std::vector<std::uint8_t> rom, TMapFindings& findings) {
  TImportedRom imported;
  const THeaderState header = ReadHeaderState(rom);
  // One slot per level number. The pointers stay good because they point into the caller's maps,
  // which do not change here.
  std::array<const TTiledMap*, 256> byLevel{};
  for (const TTiledMap& map : maps) {
    if (const TTiledMap* first = byLevel[map.Level]; first != nullptr) {
      findings.Refuse(Quoted(map.Path) + ": level " + std::to_string(map.Level) + " comes already from " +
                      Quoted(first->Path));
      continue;
    }
    // The slot is taken before the import, so a second map of the level is refused even when the
    // first one fails.
    byLevel[map.Level] = &map;
    TLevelChange change;
    if (ImportMap(map, rom, findings, change)) imported.Levels.push_back(change);
  }
  UpdateHeader(rom, header);
  imported.Rom = std::move(rom);
  return imported;
}

TResult<TImportReport> ImportLevels(const TImportRun& run) {
  TImportReport report;
  TResult<std::vector<std::uint8_t>> rom = ReadRom(run.RomPath);
  if (!rom) return rom.Failure();

  std::vector<TTiledMap> maps;
  for (const std::string& path : run.MapPaths) {
    std::vector<TTiledMap> read = ReadTiledMaps(path, report.Findings);
    std::move(read.begin(), read.end(), std::back_inserter(maps));
  }
  // Every map file has been read by now, so the refusals of all of them come back together, before
  // any level is rebuilt.
  if (report.Findings.RefusalCount() != 0) return report;

  TImportedRom imported = ImportMaps(maps, std::move(*rom), report.Findings);
  if (report.Findings.RefusalCount() != 0) return report;

  // OUT as a path of its own, with no place to fall back to: the new image
  // goes where it was asked to, or nowhere.
  const TResult<TSavedPicture> saved = SaveFile(imported.Rom, TOutputPlace{}, run.OutPath);
  if (!saved) return saved.Failure();
  if (!saved->SyncNote.empty()) report.SaveNotes.push_back(saved->SyncNote);
  report.Levels = std::move(imported.Levels);
  return report;
}

}  // namespace zarquex
