#include "app/map_job.h"

#include <functional>
#include <string>

#include "app/console_text.h"
#include "app/failure_cause.h"
#include "app/run_notes.h"
#include "mappicture/map_drawing.h"
#include "platform/console.h"
#include "rom/romimage.h"

namespace zarquex {

TResult<TLevelData> ReadLevel(const std::string& romPath, std::uint8_t level,
                              const std::function<void(const TRomImage&)>& opened) {
  const TResult<TRomImage> rom = OpenRomImage(romPath);
  if (!rom) return Failure(CannotOpenRom(romPath, rom.Cause()));
  if (opened) opened(*rom);
  TResult<TLevelData> data = LoadLevel(*rom->Stream, LevelIndex(level));
  if (!data) return Failure(CannotReadRom(romPath, data.Cause()));
  return data;
}

TResult<TSavedPicture> SaveLevelMap(const TLevelData& level, const TMapArguments& map, const TOutputPlace& place,
                                    const TMapJob& job) {
  const bool showProgress = job.Progress == TProgressText::Shown;
  // Known before drawing; said once the picture is saved, after the
  // progress text's last line.
  const bool console = DrawnAsConsole(map.Plane.Planes, map.Priority);
  const std::string emptyLevel =
      EmptyLevelNote(LevelShown(map), map.Level, map.RomPath, level, ConvertPalette(level.Palette), console);
  const std::string fileName = MapFileName(map);
  // A failure ends the progress text where it stands: the message starts a
  // line of its own and no full stop follows it.
  const TResult<TSavedMap> saved =
      SaveLevelMap(level, map.Plane.Planes, map.Priority, fileName, place, job.Picture(),
                   showProgress ? std::function<void()>(PrintProgressStrip) : std::function<void()>());
  if (!saved) return Failure(saved.Cause());

  if (showProgress) PrintProgressDone();
  for (const std::string& note : ReadAsNotes(map, fileName)) ReportError(note);
  ReportSavedNotes(saved->Saved);
  TSavedPicture result = saved->Saved;
  if (!emptyLevel.empty()) {
    if (job.LevelNotes) ReportError(emptyLevel);
  } else if (saved->Blank) {
    if (job.LevelNotes) ReportError(BlankPictureNote(LevelShown(map), map.RomPath, map.Plane.Planes));
    result.NothingDrawn = true;
  }
  return result;
}

TResult<void> ExtractMap(const TMapArguments& map, const TOutputPlace& place, const TMapJob& job) {
  // The picture's work begins here: by the time an exception ends it, the
  // picture and the temporary file are gone.
  return Caught(
      [&]() -> TResult<void> {
        // A note on how the ROM is read comes before the progress text, on
        // a line of its own.
        const TResult<TLevelData> level = ReadLevel(map.RomPath, map.Level, [&](const TRomImage& rom) {
          if (!rom.Note.empty()) ReportError(rom.Note);
          if (job.Progress == TProgressText::Shown) PrintProgressStart();
        });
        if (!level) return Failure(level.Cause());
        const TResult<TSavedPicture> saved = SaveLevelMap(*level, map, place, job);
        if (!saved) return Failure(saved.Cause());
        return {};
      },
      [&](std::string_view cause) { return CannotWrite(place.Directory + MapFileName(map), cause); });
}

}  // namespace zarquex
