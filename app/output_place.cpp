#include "app/output_place.h"

#include "app/installed.h"
#include "mappicture/map_save.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"

namespace zarquex {

TResult<TOutputPlace> ChooseOutputPlace(const std::optional<std::string>& outputDirectory) {
  if (outputDirectory) {
    // Made where missing, parents and all, as a user who names a folder
    // for the pictures expects.
    if (const TResult<TFileKind> kind = FileKindOf(*outputDirectory); kind && *kind != TFileKind::Directory) {
      return Failure("cannot write into " + Quoted(*outputDirectory) + ": " + NotADirectoryCause());
    }
    if (const TResult<void> made = MakeDirectories(*outputDirectory); !made) {
      return Failure("cannot write into " + Quoted(*outputDirectory) + ": " + made.Cause());
    }
    const std::string directory = DirectoryPrefix(*outputDirectory);
    return TOutputPlace{directory, TFallBack::None, directory};
  }
  // An installed copy's folder belongs to the system's packages: even
  // where it takes a file (as root), the picture goes where the user is.
  if (IsInstalledCopy(ProgramDirectory())) return TOutputPlace{CurrentDirectory(), TFallBack::None, ""};
  const std::string program = ProgramDirectory();
  return TOutputPlace{program, TFallBack::CurrentDirectory, ShownDirectory(program, CurrentDirectory())};
}

std::string ShownDirectory(const std::string& directory, const std::string& current) {
  if (current.empty() || !directory.starts_with(current)) return directory;
  return directory.substr(current.size());
}

std::string MapFileName(const TMapArguments& map) { return MapFileName(map.Level, map.Plane.Name, map.Priority); }

void ReportSavedNotes(const TSavedPicture& saved) {
  if (!saved.Note.empty()) ReportError(saved.Note);
  if (!saved.SyncNote.empty()) ReportError(saved.SyncNote);
}

}  // namespace zarquex
