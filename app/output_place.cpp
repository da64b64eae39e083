#include "app/output_place.h"

#include <atomic>

#include "app/failure_cause.h"
#include "app/installed.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
#include "platform/stream.h"
#include "platform/text.h"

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

std::string ShownPath(const TOutputPlace& place, const TSavedPicture& saved, const std::string& fileName) {
  return (saved.InCurrentDirectory ? std::string() : place.Shown) + fileName;
}

std::string MapFileName(std::uint8_t level, const std::string& planeName) {
  return "Level_" + IntToStrPadded(level, 2) + "_Plane" + planeName + ".png";
}

std::string MapFileName(const TMapArguments& map) {
  if (!map.Priority) return MapFileName(map.Level, map.Plane.Name);
  return MapFileName(map.Level, map.Plane.Name + (*map.Priority == TPriority::Low ? "_Low" : "_High"));
}

namespace {

// A file system that cannot sync says so for every picture of a run: the
// line comes with the first one only.
std::string SyncNote(const std::string& path, const std::string& unsynced) {
  static std::atomic<bool> said{false};
  if (unsynced.empty() || said.exchange(true)) return {};
  return "cannot sync " + Quoted(path) + " to disk: " + unsynced +
         "; it is saved, but files on this file system may not survive a power cut";
}

// Writes a file by `write(file)` into a file stream made for it, falling
// back as the place says; the note names it as `what`.
template <typename Write>
TResult<TSavedPicture> SaveWith(const TOutputPlace& place, const std::string& fileName, const char* what,
                                Write write) {
  const std::string path = place.Directory + fileName;
  TResult<void> written;
  bool refused = false;
  std::string unsynced;
  {
    TReplaceFileStream file(path);
    written = write(file);
    refused = file.CreateRefused();
    unsynced = file.Unsynced();
  }
  if (written) return TSavedPicture{{}, SyncNote(path, unsynced)};
  if (!refused || place.FallBack == TFallBack::None) return Failure(CannotWrite(path, written.Cause()));

  const std::string fallBackPath = CurrentDirectory() + fileName;
  TReplaceFileStream fallBack(fallBackPath);
  if (const TResult<void> fellBack = write(fallBack); !fellBack) {
    return Failure(CannotWrite(path, written.Cause() + "; nor " + Quoted(fallBackPath) + ": " + fellBack.Cause()));
  }
  return TSavedPicture{
      CannotWrite(path, written.Cause() + "; the " + what + " went to " + Quoted(fallBackPath) + " instead"),
      SyncNote(fallBackPath, fallBack.Unsynced()), true};
}

}  // namespace

TResult<TSavedPicture> SavePicture(TPNGPicture& picture, const TOutputPlace& place, const std::string& fileName) {
  return SaveWith(place, fileName, "picture", [&](TReplaceFileStream& file) { return picture.WritePngFile(file); });
}

TResult<TSavedPicture> SaveFile(std::span<const std::uint8_t> bytes, const TOutputPlace& place,
                                const std::string& fileName) {
  return SaveWith(place, fileName, "file", [&](TReplaceFileStream& file) -> TResult<void> {
    if (file.IsOpen()) file.WriteAll(bytes.data(), bytes.size());
    if (!file.Commit()) return Failure(file.Error());
    return {};
  });
}

void ReportSavedNotes(const TSavedPicture& saved) {
  if (!saved.Note.empty()) ReportError(saved.Note);
  if (!saved.SyncNote.empty()) ReportError(saved.SyncNote);
}

TOutputPlace PlaceOfSaved(const TOutputPlace& place, const TSavedPicture& saved) {
  if (saved.Note.empty()) return place;
  return TOutputPlace{CurrentDirectory(), TFallBack::None};
}

}  // namespace zarquex
