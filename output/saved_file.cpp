/*
 * Saves files by passing a stream to a writing callback, with a second try in the current
 * directory when the first file could not be created and the place allows it. SaveWith holds this
 * path for pictures and bytes alike, and text goes through SaveFile. The caller gets one error
 * line, or a result whose notes tell of a fallback or a missing sync. A flag shared by the whole
 * process limits the sync line.
 */
#include "output/saved_file.h"

#include <atomic>

#include "platform/filesystem.h"
#include "platform/quoted.h"
#include "platform/stream.h"

namespace zarquex {

std::string CannotWrite(const std::string& path, std::string_view cause) {
  return "cannot write " + Quoted(path) + ": " + std::string(cause);
}

std::string ShownPath(const TOutputPlace& place, const TSavedPicture& saved, const std::string& fileName) {
  return (saved.InCurrentDirectory ? std::string() : place.Shown) + fileName;
}

namespace {

// A file system that cannot sync says so for every picture of a run: the
// line comes with the first one only.
std::string SyncNote(const std::string& path, const std::string& unsynced) {
  static std::atomic<bool> said{false};
  // The order matters: a save that did sync returns before the exchange and does not use up the
  // one message.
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
    // The block ends the stream's life before the fallback is tried, so its state is copied out
    // first.
    TReplaceFileStream file(path);
    written = write(file);
    refused = file.CreateRefused();
    unsynced = file.Unsynced();
  }
  if (written) return TSavedPicture{{}, SyncNote(path, unsynced)};
  // Only a refused creation leads to the fallback; a failure after the file was created is
  // reported as it is.
  if (!refused || place.FallBack == TFallBack::None) return Failure(CannotWrite(path, written.Cause()));

  const std::string fallBackPath = CurrentDirectory() + fileName;
  TReplaceFileStream fallBack(fallBackPath);
  // The callback may run a second time here, so it must be able to start over on a new stream.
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

TResult<TSavedPicture> SaveTextFile(std::string_view text, const TOutputPlace& place, const std::string& fileName) {
  return SaveFile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), place, fileName);
}

TOutputPlace PlaceOfSaved(const TOutputPlace& place, const TSavedPicture& saved) {
  // Note is filled only by a fallback; a SyncNote alone leaves the place as it was.
  if (saved.Note.empty()) return place;
  return TOutputPlace{CurrentDirectory(), TFallBack::None};
}

}  // namespace zarquex
