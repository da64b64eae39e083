// The steps of a run after all its levels: the Tiled world of the maps that
// were saved, and the page with each level's data script. Which levels they
// list is decided here, in one place each.
//
// Threads: the calling thread alone, once the scheduler's workers are
// joined; it reads what the levels' tasks left in the level work.
#pragma once

#include "app/level_work.h"
#include "app/run_plan.h"
#include "app/run_report.h"
#include "platform/result.h"

namespace zarquex {

// Saves the world of the levels whose Tiled map was saved. A failure is
// said, and comes back Reported.
TResult<void> SaveWorld(const TRunPlan& plan, TLevelWork& work, TRunReport& report);

// Saves each level's data script, then the page that lists the levels
// whose script was saved; a single map run writes no page without its
// level's script. A failure is said, and comes back Reported.
TResult<void> SavePageFiles(const TRunPlan& plan, TLevelWork& work, TRunReport& report);

}  // namespace zarquex
