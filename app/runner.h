// The one way through a run that draws: the ROM image opened once, each
// level of the plan read once and handed to every file the run makes of it
// (app/level_work.h), those files made by the scheduler (app/scheduler.h),
// then the steps after all levels (app/after_levels.h). A single map run
// and the whole game differ only in their plans (app/run_plan.h).
//
// Threads: the calling thread opens the ROM, runs the scheduler (whose
// workers do the levels' tasks) and, once they are joined, the steps after
// all levels.
#pragma once

#include <cstdint>
#include <string>

#include "app/level_work.h"
#include "app/run_plan.h"
#include "platform/result.h"
#include "rom/resources.h"

namespace zarquex {

// Opens the plan's ROM image, says how it was read, and runs the plan with
// its levels read from it. A ROM image that cannot be opened is the run's
// failure; so are the single map run's map and level (see TRunStyle).
// Any other failure was said as it came, and the run ends Reported.
TResult<void> RunPlan(const TRunPlan& plan);

// The same with each level read by `read`, which the run calls once for
// each level it needs, on whichever worker needs it first.
TResult<void> RunPlan(const TRunPlan& plan, const TLevelReader& read);

// One level of the ROM image at `romPath`, for those who draw outside a
// run; a failure's cause names the image.
TResult<TLevelData> ReadLevel(const std::string& romPath, std::uint8_t level);

}  // namespace zarquex
