// Each level's part of a run: its resources read once, by whichever of its
// files needs them first, and handed to every file of it the run makes (its
// maps, its sheets, its Tiled map), each saved whole or not at all and
// said through the run's report.
//
// Threads: Do is called by the scheduler's workers, several at once, each
// with a task of its own. A level is read once (its slot's once_flag),
// through the reader under the work's lock (the ROM has one position);
// after that its data is only read. What a task learns of its level (a
// Tiled map saved) is written by that task alone and read only once the
// workers are joined (by the steps after all levels, app/after_levels.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/run_plan.h"
#include "app/run_report.h"
#include "platform/result.h"
#include "rom/resources.h"

namespace zarquex {

// Reads one level's resources from the run's ROM image: the runner calls
// it once for each level a run needs.
using TLevelReader = std::function<TResult<TLevelData>(std::uint8_t level)>;

// One file of the run: a map, a sheet, or a Tiled map with its tileset.
enum class TTaskKind : std::uint8_t { Map, Sheet, TiledMap };
struct TLevelTask {
  std::size_t Slot = 0;  // the level's place in the plan's Levels
  TTaskKind Kind = TTaskKind::Map;
  std::size_t Map = 0;  // of the plan's Maps, for a map
  TSheetKind Sheet = TSheetKind::Tiles;
  std::string FileName;
};

// The files of the plan, in the order they are begun: its maps, then each
// level's sheets and Tiled map.
std::vector<TLevelTask> LevelTasks(const TRunPlan& plan);

class TLevelWork {
 public:
  TLevelWork(const TRunPlan& plan, const TLevelReader& read, TRunReport& report);
  TLevelWork(const TLevelWork&) = delete;
  TLevelWork& operator=(const TLevelWork&) = delete;

  // Makes the task's file. A failure the run goes on past is said and
  // comes back Reported; the single map run's map (or its level) failing
  // comes back as it is, the run's own; so does a picture that ran out of
  // memory in the whole game before its last try.
  TResult<void> Do(const TLevelTask& task, bool lastTry);

  // The level of slot `slot`, read now unless it was; a level that cannot
  // be read was said so once (Reported).
  TResult<const TLevelData*> Level(std::size_t slot);
  // Hands back the resources of the levels not in `keep` (by slot).
  void Release(const std::vector<bool>& keep);
  // Whether slot `slot`'s Tiled map was saved. Only once the workers are joined.
  bool TiledSaved(std::size_t slot) const { return slots_[slot]->TiledSaved; }
  // Whether slot `slot`'s map of plane A (B) of the whole game was saved
  // with nothing drawn on it: the run names such a level once, for both
  // planes. Only once the workers are joined.
  bool BlankA(std::size_t slot) const { return slots_[slot]->BlankA; }
  bool BlankB(std::size_t slot) const { return slots_[slot]->BlankB; }

 private:
  struct TSlot {
    std::uint8_t Level = 0;
    std::once_flag Read;
    TResult<TLevelData> Data = Reported();
    bool TiledSaved = false;  // by the level's one Tiled map task
    std::atomic<bool> BlankA{false}, BlankB{false};  // by its maps' tasks
  };

  TResult<void> DoMap(const TLevelTask& task, const TLevelData& level);
  TResult<void> DoSheet(const TLevelTask& task, const TLevelData& level);
  TResult<void> DoTiledMap(const TLevelTask& task, const TLevelData& level);
  // A failure of the task, settled as Do says.
  TResult<void> Settled(const TLevelTask& task, const TFailure& failure, bool lastTry);

  const TRunPlan& plan_;
  const TLevelReader& read_;
  TRunReport& report_;
  std::mutex readMutex_;
  std::vector<std::unique_ptr<TSlot>> slots_;
};

}  // namespace zarquex
