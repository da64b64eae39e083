// How many processors this process may run on.
#pragma once

namespace zarquex {

// The processors the system lets this process use, at least 1: fewer than
// the machine has where the process is kept to some of them (`taskset`, a
// container's CPU set, a job object's affinity on Windows).
unsigned UsableProcessors();

}  // namespace zarquex
