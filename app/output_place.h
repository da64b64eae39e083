// Where a run's pictures go and what they are called: beside the program,
// in the directory of -o, or, for a copy installed among the system's
// programs, in the current directory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/arguments.h"
#include "platform/result.h"
#include "pngwriter/picture.h"

namespace zarquex {

// Where a picture goes when its directory refuses a new file.
enum class TFallBack : std::uint8_t {
  None,              // nowhere: the save fails
  CurrentDirectory,  // the current directory, with a line that says so
};

struct TOutputPlace {
  std::string Directory;  // ends in a separator, as DirectoryPrefix gives it
  TFallBack FallBack = TFallBack::None;
  // The directory as the user would type it, for the lines that name a
  // picture: -o's text ("maps/"), "" for the current directory, a path
  // below it ("build/") or else the whole path.
  std::string Shown = {};
};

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

// "Level_07_PlaneA.png": the level with at least two digits and the plane's
// name ("A", "B", "X", "AB").
std::string MapFileName(std::uint8_t level, const std::string& planeName);
// The file of a map run: with --priority the layer follows the plane's
// name ("Level_07_PlaneAB_Low.png").
std::string MapFileName(const TMapArguments& map);

// A picture saved: the lines that do not fail the run, for after the
// progress text. Note says where it went when that is somewhere else than
// asked; SyncNote, once in a run, that its file system could not sync it.
struct TSavedPicture {
  std::string Note;
  std::string SyncNote;
  bool InCurrentDirectory = false;  // where the place fell back to
  // A map with nothing drawn on it, where the map job left saying so to
  // its caller (TMapJob::LevelNotes).
  bool NothingDrawn = false;
};

// The notes of a saved picture, each on its own line on standard error.
void ReportSavedNotes(const TSavedPicture& saved);

// The picture's path as the user would type it: place.Shown and the
// name, or the bare name where the save fell back to the current directory.
std::string ShownPath(const TOutputPlace& place, const TSavedPicture& saved, const std::string& fileName);

// Writes the picture as place.Directory + `fileName`, whole or not at all,
// or where the place falls back to. A failure's cause is the one line for
// standard error, naming the file.
TResult<TSavedPicture> SavePicture(TPNGPicture& picture, const TOutputPlace& place, const std::string& fileName);

// Writes `bytes` as place.Directory + `fileName` the same way: whole or not
// at all, or where the place falls back to.
TResult<TSavedPicture> SaveFile(std::span<const std::uint8_t> bytes, const TOutputPlace& place,
                                const std::string& fileName);

// The place where a file saved as `saved` says went: the fallback
// directory when its note says it went there, so that the files that refer
// to it by a relative name go beside it.
TOutputPlace PlaceOfSaved(const TOutputPlace& place, const TSavedPicture& saved);

}  // namespace zarquex
