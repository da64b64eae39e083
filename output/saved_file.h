// How every file of a run is saved: whole or not at all, in the directory
// the run chose, or where that directory says to fall back to when it
// takes no new file. The writers of each format save through here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "pngwriter/picture.h"

namespace zarquex {

// Where a file goes when its directory refuses a new file.
enum class TFallBack : std::uint8_t {
  None,              // nowhere: the save fails
  CurrentDirectory,  // the current directory, with a line that says so
};

struct TOutputPlace {
  std::string Directory;  // ends in a separator, as DirectoryPrefix gives it
  TFallBack FallBack = TFallBack::None;
  // The directory as the user would type it, for the lines that name a
  // file: -o's text ("maps/"), "" for the current directory, a path below
  // it ("build/") or else the whole path.
  std::string Shown = {};
};

// "cannot write 'maps/Level_07_PlaneA.png': <cause>"
std::string CannotWrite(const std::string& path, std::string_view cause);

// A file saved: the lines that do not fail the run, for after its progress
// text. Note says where it went when that is somewhere else than asked;
// SyncNote, once in a run, that its file system could not sync it.
struct TSavedPicture {
  std::string Note;
  std::string SyncNote;
  bool InCurrentDirectory = false;  // where the place fell back to
  // A map with nothing drawn on it, where the map job left saying so to
  // its caller (TMapJob::LevelNotes).
  bool NothingDrawn = false;
};

// The file's path as the user would type it: place.Shown and the name, or
// the bare name where the save fell back to the current directory.
std::string ShownPath(const TOutputPlace& place, const TSavedPicture& saved, const std::string& fileName);

// Writes the picture as place.Directory + `fileName`, whole or not at all,
// or where the place falls back to. A failure's cause is the one line for
// standard error, naming the file.
TResult<TSavedPicture> SavePicture(TPNGPicture& picture, const TOutputPlace& place, const std::string& fileName);

// Writes `bytes` as place.Directory + `fileName` the same way: whole or not
// at all, or where the place falls back to.
TResult<TSavedPicture> SaveFile(std::span<const std::uint8_t> bytes, const TOutputPlace& place,
                                const std::string& fileName);
// The same for a text.
TResult<TSavedPicture> SaveTextFile(std::string_view text, const TOutputPlace& place, const std::string& fileName);

// The place where a file saved as `saved` says went: the fallback
// directory when its note says it went there, so that the files that refer
// to it by a relative name go beside it.
TOutputPlace PlaceOfSaved(const TOutputPlace& place, const TSavedPicture& saved);

}  // namespace zarquex
