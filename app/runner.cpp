/*
 * Carries a plan from the ROM image to the saved files. The first RunPlan opens the image, finds
 * the levels if the plan leaves them to the ROM, and hands the second a reader bound to the open
 * stream. The second runs the levels' tasks through the scheduler, then says which planes were
 * blank and saves the world and the page. One TLevelWork and one TRunReport serve all these steps.
 */
#include "app/runner.h"

#include <mutex>
#include <vector>

#include "app/after_levels.h"
#include "app/console_text.h"
#include "app/failure_cause.h"
#include "app/level_list.h"
#include "app/run_notes.h"
#include "app/run_report.h"
#include "app/scheduler.h"
#include "platform/console.h"
#include "rom/romimage.h"

namespace zarquex {

TResult<void> RunPlan(const TRunPlan& plan) {
  const TResult<TRomImage> opened = OpenRomImage(plan.RomPath);
  if (!opened) return CannotOpenRom(plan.RomPath, opened.Failure());
  // Before the progress text, on a line of its own.
  if (!opened->Note.empty()) ReportError(opened->Note);
  TStream& rom = *opened->Stream;
  // Refers to the stream reached through `opened`, so it must not be used after this function
  // returns.
  const auto read = [&](std::uint8_t level) { return LoadLevel(rom, LevelIndex(level)); };
  if (!plan.LevelsFromRom) return RunPlan(plan, read);
  // The whole game: every level the directory holds, as --list finds them.
  const TResult<std::vector<TLevelSummary>> listed = ListLevels(rom);
  if (!listed) return CannotReadRom(plan.RomPath, listed.Failure());
  if (listed->empty()) return NotAGameRom(plan.RomPath);
  std::vector<std::uint8_t> levels;
  for (const TLevelSummary& level : *listed) levels.push_back(level.Level);
  // The caller's plan is const, so the levels found go into a copy that keeps its other settings.
  TRunPlan found = plan;
  SetWholeGameLevels(found, levels);
  return RunPlan(found, read);
}

TResult<void> RunPlan(const TRunPlan& plan, const TLevelReader& read) {
  const std::vector<TLevelTask> tasks = LevelTasks(plan);
  // The total the bar counts towards. With 24 tasks, 8 levels, a world and a page it is 24 + 1 + 9
  // = 34.
  const std::size_t files = tasks.size() + (plan.World ? 1 : 0) + (plan.Page ? plan.Levels.size() + 1 : 0);
  TRunReport report(plan.Style == TRunStyle::WholeGame && !plan.Quiet, files);
  if (plan.Style == TRunStyle::SingleMap && !plan.Quiet) PrintProgressStart();

  TLevelWork work(plan, read, report);
  TSchedule schedule;
  schedule.Tasks = tasks.size();
  schedule.Workers = plan.Workers;
  schedule.RetryOutOfMemory = plan.Style == TRunStyle::WholeGame;
  const TResult<void> levels = RunTasks(
      schedule, [&](std::size_t t, bool lastTry) { return work.Do(tasks[t], lastTry); },
      [&](std::span<const std::size_t> retries) {
        // The resources of levels with nothing left to draw go back, unless
        // the page, which shows every level, still needs them.
        if (plan.Page) return;
        // Slot is a position in plan.Levels. One task to be retried is enough to keep its level;
        // with no retries every slot is let go.
        std::vector<bool> keep(plan.Levels.size(), false);
        for (const std::size_t t : retries) keep[tasks[t].Slot] = true;
        work.Release(keep);
      });
  // A failure not yet said ends the run before the world and the page. The bar's line is ended
  // first, so that the cause does not land on it. A Reported failure goes on below.
  if (!levels && levels.Kind() != TFailureKind::Reported) {
    report.Finish();
    return levels;
  }
  // A level with nothing to draw is named once, for both its planes.
  for (std::size_t slot = 0; slot < plan.Levels.size(); ++slot) {
    // Asked only now because the retries, which also draw, are over.
    if (work.BlankA(slot) || work.BlankB(slot)) {
      report.Note(BlankPlanesNoteForAll(plan.Levels[slot], plan.RomPath, work.BlankA(slot), work.BlankB(slot)));
    }
  }
  bool allSaved = levels.Ok();
  // The save stands left of && so that it runs even when something failed earlier; the other way
  // round it would be skipped.
  if (plan.World) allSaved = SaveWorld(plan, work, report).Ok() && allSaved;
  if (plan.Page) allSaved = SavePageFiles(plan, work, report).Ok() && allSaved;
  report.Finish();
  if (!allSaved) return Reported();
  return {};
}

// Opens the image anew on each call and, unlike RunPlan, does not pass on the note of how it was
// read.
TResult<TLevelData> ReadLevel(const std::string& romPath, std::uint8_t level) {
  const TResult<TRomImage> rom = OpenRomImage(romPath);
  if (!rom) return CannotOpenRom(romPath, rom.Failure());
  TResult<TLevelData> data = LoadLevel(*rom->Stream, LevelIndex(level));
  if (!data) return CannotReadRom(romPath, data.Failure());
  return data;
}

}  // namespace zarquex
