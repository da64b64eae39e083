// Where a run's pictures go and what they are called: beside the program,
// in the directory of -o, or, for a copy installed among the system's
// programs, in the current directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/arguments.h"
#include "output/saved_file.h"
#include "platform/result.h"

namespace zarquex {

// The place of a run: the directory of -o when given (made with its
// parents where missing; a failure when that cannot be done or it names
// something else than a directory), the current directory for an installed copy (see
// app/installed.h), else the program's own directory, falling back to the
// current directory where it refuses a new file (no permission, a
// read-only file system).
TResult<TOutputPlace> ChooseOutputPlace(const std::optional<std::string>& outputDirectory);

// `directory` as the user in `current` would type it: the part below
// `current`, "" for `current` itself, else `directory` whole. Both end in
// a separator.
std::string ShownDirectory(const std::string& directory, const std::string& current);

// The file of a map run: with --priority the layer follows the plane's
// name ("Level_07_PlaneAB_Low.png").
std::string MapFileName(const TMapArguments& map);

// The notes of a saved picture, each on its own line on standard error.
void ReportSavedNotes(const TSavedPicture& saved);

}  // namespace zarquex
