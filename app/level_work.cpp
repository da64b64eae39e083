/*
 * Turns a run plan into a list of tasks and makes the file of each on request. A task enters
 * through Do, which takes the level's resources from the task's slot, read there on first need,
 * and hands them to the drawing and saving step for its kind. That step saves first and reports
 * after, so a file's saved line comes only once the save succeeded. Failures, thrown or returned,
 * meet in Settled, which gives them back or tells the report. Release overwrites level data
 * without a lock, so no task may be using a level it empties.
 */
#include "app/level_work.h"

#include <algorithm>

#include "app/console_text.h"
#include "app/failure_cause.h"
#include "app/output_place.h"
#include "app/run_notes.h"
#include "mappicture/map_drawing.h"
#include "mappicture/map_save.h"
#include "render/vdp.h"
#include "tiled/tiled_map.h"

namespace zarquex {

std::vector<TLevelTask> LevelTasks(const TRunPlan& plan) {
  // With Levels 3, 5, 7 a map of level 5 gets slot 1. Each map's level must be in Levels: for one
  // that is not, the result is Levels.size(), past the last slot.
  auto slotOf = [&](std::uint8_t level) {
    return static_cast<std::size_t>(std::find(plan.Levels.begin(), plan.Levels.end(), level) - plan.Levels.begin());
  };
  std::vector<TLevelTask> tasks;
  for (std::size_t m = 0; m < plan.Maps.size(); ++m) {
    TLevelTask task;
    task.Slot = slotOf(plan.Maps[m].Level);
    task.Map = m;
    task.FileName = MapFileName(plan.Maps[m]);
    tasks.push_back(std::move(task));
  }
  for (std::size_t slot = 0; slot < plan.Levels.size(); ++slot) {
    for (const TSheetKind kind : SheetKinds(plan.Sheets)) {
      TLevelTask task;
      task.Slot = slot;
      task.Kind = TTaskKind::Sheet;
      task.Sheet = kind;
      task.FileName = SheetFileName(plan.Levels[slot], kind);
      tasks.push_back(std::move(task));
    }
    if (plan.Tiled) {
      TLevelTask task;
      task.Slot = slot;
      task.Kind = TTaskKind::TiledMap;
      task.FileName = TiledMapFileName(plan.Levels[slot]);
      tasks.push_back(std::move(task));
    }
  }
  return tasks;
}

TLevelWork::TLevelWork(const TRunPlan& plan, const TLevelReader& read, TRunReport& report)
    : plan_(plan), read_(read), report_(report) {
  for (const std::uint8_t level : plan_.Levels) {
    // Held by pointer because a once_flag and atomics can be neither copied nor moved, which a
    // growing vector of plain slots would need.
    slots_.push_back(std::make_unique<TSlot>());
    slots_.back()->Level = level;
  }
}

TResult<const TLevelData*> TLevelWork::Level(std::size_t slot) {
  TSlot& s = *slots_[slot];
  // Tasks that arrive during the read wait here, then share its result. If the read throws, the
  // flag stays unset and the next caller reads again.
  std::call_once(s.Read, [&] {
    TResult<TLevelData> loaded = [&] {
      // The once_flag guards one slot only; this lock keeps two levels from being read at once. It
      // is let go before the notes are made.
      const std::lock_guard lock(readMutex_);
      return read_(s.Level);
    }();
    if (plan_.Style == TRunStyle::SingleMap) {
      // The run's own failure, for main to say.
      s.Data = loaded ? std::move(loaded) : TResult<TLevelData>(CannotReadRom(plan_.RomPath, loaded.Failure()));
      return;
    }
    if (!loaded) {
      // The failure is kept as the slot's result, so the level's other tasks get it without a
      // second read.
      s.Data = report_.Failed(CannotReadLevel(s.Level, plan_.RomPath, loaded.Failure()));
      return;
    }
    // Said once for all of the level's pictures, as it is read.
    const std::string note = EmptyLevelNoteForAll(s.Level, plan_.RomPath, *loaded, ConvertPalette(loaded->Palette));
    if (!note.empty()) report_.Note(note);
    s.Data = std::move(loaded);
  });
  if (!s.Data) return s.Data.Failure();
  return &*s.Data;
}

void TLevelWork::Release(const std::vector<bool>& keep) {
  // Slots past the end of `keep` stay as they are. An emptied slot still counts as read, so Level
  // would then give empty data: release a level only after its last task.
  for (std::size_t slot = 0; slot < slots_.size() && slot < keep.size(); ++slot) {
    if (!keep[slot] && slots_[slot]->Data) *slots_[slot]->Data = TLevelData{};
  }
}

TResult<void> TLevelWork::Do(const TLevelTask& task, bool lastTry) {
  // Each file's work begins here: one that fails, for whatever reason,
  // leaves the others to be made.
  const TResult<void> done = Caught(
      [&]() -> TResult<void> {
        // Read inside Caught, so that an exception from the read, too, becomes a failure of this
        // file.
        const TResult<const TLevelData*> level = Level(task.Slot);
        if (!level) return level.Failure();
        switch (task.Kind) {
          case TTaskKind::Map: return DoMap(task, **level);
          case TTaskKind::Sheet: return DoSheet(task, **level);
          case TTaskKind::TiledMap: return DoTiledMap(task, **level);
        }
        return {};
      },
      [&](const TFailure& thrown) { return CannotWrite(plan_.Place.Directory + task.FileName, thrown); });
  if (done) return done;
  return Settled(task, done.Failure(), lastTry);
}

TResult<void> TLevelWork::Settled(const TLevelTask& task, const TFailure& failure, bool lastTry) {
  const bool single = plan_.Style == TRunStyle::SingleMap;
  // Tested before anything is said, so a picture that succeeds on its second try leaves no error
  // behind.
  if (failure.Kind == TFailureKind::OutOfMemory && !single && !lastTry) return failure;  // tried again alone
  // A sheet or Tiled map of the single map run goes on to the report instead.
  if (single && task.Kind == TTaskKind::Map) return failure;
  return report_.Failed(failure);
}

TResult<void> TLevelWork::DoMap(const TLevelTask& task, const TLevelData& level) {
  const TMapArguments& map = plan_.Maps[task.Map];
  const bool single = plan_.Style == TRunStyle::SingleMap;
  const bool progress = single && !plan_.Quiet;
  // Known before drawing; said once the picture is saved, after the
  // progress text's last line. The whole game says it as the level is read.
  const std::string emptyLevel = EmptyLevelNote(LevelShown(map), map.Level, map.RomPath, level,
                                                ConvertPalette(level.Palette),
                                                DrawnAsConsole(map.Plane.Planes, map.Priority));
  // A failure ends the progress text where it stands: the message starts a
  // line of its own and no full stop follows it.
  const TResult<TSavedMap> saved =
      SaveLevelMap(level, map.Plane.Planes, map.Priority, task.FileName, plan_.Place, plan_.Picture,
                   progress ? std::function<void()>(PrintProgressStrip) : std::function<void()>());
  if (!saved) return saved.Failure();

  if (progress) PrintProgressDone();
  for (const std::string& note : ReadAsNotes(map, task.FileName)) report_.Note(note);
  report_.SavedNotes(saved->Saved);
  // An empty level's note takes the place of the blank picture's, so at most one of them is said
  // and the slot is not marked blank.
  if (!emptyLevel.empty()) {
    if (single) report_.Note(emptyLevel);
  } else if (saved->Blank) {
    if (single) {
      report_.Note(BlankPictureNote(LevelShown(map), map.RomPath, map.Plane.Planes));
    } else {
      // A level's maps may be finished by different workers at once, hence the atomic flags.
      TSlot& slot = *slots_[task.Slot];
      (map.Plane.Planes == TMapPlanes::A ? slot.BlankA : slot.BlankB) = true;
    }
  }
  report_.SavedLine(ShownPath(plan_.Place, saved->Saved, task.FileName));
  return {};
}

TResult<void> TLevelWork::DoSheet(const TLevelTask& task, const TLevelData& level) {
  const TResult<TSavedPicture> saved =
      SaveLevelSheet(level, slots_[task.Slot]->Level, task.Sheet, plan_.Sheets, plan_.Place, plan_.Picture);
  if (!saved) return saved.Failure();
  report_.Saved(*saved, ShownPath(plan_.Place, *saved, task.FileName));
  return {};
}

TResult<void> TLevelWork::DoTiledMap(const TLevelTask& task, const TLevelData& level) {
  TSlot& slot = *slots_[task.Slot];
  const TResult<TSavedTiledMap> saved = SaveTiledMap(level, slot.Level, plan_.RomPath, plan_.Place, plan_.Picture);
  if (!saved) return saved.Failure();
  // Set only past the failure check, so a failed save leaves it false.
  slot.TiledSaved = true;
  report_.SavedNotes(saved->Tileset);
  // The map went where its tileset went.
  report_.Saved(saved->Map, ShownPath(plan_.Place, saved->Tileset, task.FileName));
  return {};
}

}  // namespace zarquex
