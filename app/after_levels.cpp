/*
 * Writes the files that sum up a run, from what the level work holds for each slot, the index into
 * `plan.Levels`. Both public functions gather the levels that qualify and hand that list to the
 * call that writes the summary file. Each save goes through one helper that puts its success or
 * failure into the report, so a caller need only note that something failed and return
 * `Reported()`.
 */
#include "app/after_levels.h"

#include <cstdint>
#include <string>
#include <vector>

#include "app/failure_cause.h"
#include "page/html_page.h"
#include "tiled/world.h"

namespace zarquex {

namespace {

// Saves one file by `save()` and says so; false when it failed (said).
template <class TSave>
bool SavedAndSaid(const TRunPlan& plan, TRunReport& report, const std::string& fileName, TSave save) {
  const TResult<TSavedPicture> saved = Caught(
      save, [&](const TFailure& thrown) { return CannotWrite(plan.Place.Directory + fileName, thrown); });
  if (!saved) {
    report.Failed(saved.Failure());
    return false;
  }
  report.Saved(*saved, ShownPath(plan.Place, *saved, fileName));
  return true;
}

}  // namespace

TResult<void> SaveWorld(const TRunPlan& plan, TLevelWork& work, TRunReport& report) {
  // The maps that were saved, each still at the place of its level in the run.
  std::vector<std::uint8_t> saved;
  for (std::size_t slot = 0; slot < plan.Levels.size(); ++slot) {
    if (work.TiledSaved(slot)) saved.push_back(plan.Levels[slot]);
  }
  const std::string fileName(kTiledWorldFileName);
  if (!SavedAndSaid(plan, report, fileName, [&] { return SaveTiledWorld(plan.Levels, saved, plan.Place); })) {
    return Reported();
  }
  return {};
}

TResult<void> SavePageFiles(const TRunPlan& plan, TLevelWork& work, TRunReport& report) {
  bool allSaved = true;
  std::vector<std::uint8_t> shown;
  for (std::size_t slot = 0; slot < plan.Levels.size(); ++slot) {
    const std::uint8_t level = plan.Levels[slot];
    const TResult<const TLevelData*> data = work.Level(slot);
    if (!data) {
      report.Failed(data.Failure());
      allSaved = false;
      continue;
    }
    if (SavedAndSaid(plan, report, LevelScriptFileName(level),
                     [&] { return SaveLevelScript(level, **data, plan.Place); })) {
      shown.push_back(level);
    } else {
      allSaved = false;
    }
  }
  // A whole-game run writes its page even when no script was saved, then with an empty list.
  if (plan.Style == TRunStyle::WholeGame || !shown.empty()) {
    // The save stands left of `&&` so that the page is still written after an earlier failure; the
    // other way round, a false `allSaved` would skip it.
    allSaved = SavedAndSaid(plan, report, kPageFileName, [&] { return SavePage(shown, plan.Place); }) && allSaved;
  }
  if (!allSaved) return Reported();
  return {};
}

}  // namespace zarquex
