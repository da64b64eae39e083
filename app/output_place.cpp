#include "app/output_place.h"

#include "app/installed.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
#include "platform/text.h"

namespace zarquex {

TResult<TOutputPlace> ChooseOutputPlace(const std::optional<std::string>& outputDirectory) {
  if (outputDirectory) {
    std::string cause;
    if (const TFileKind kind = FileKindOf(*outputDirectory, &cause); kind != TFileKind::Directory) {
      if (kind != TFileKind::Missing) cause = NotADirectoryCause();
      return Failure("cannot write into " + Quoted(*outputDirectory) + ": " + cause);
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

TResult<TSavedPicture> SavePicture(TPNGPicture& picture, const TOutputPlace& place, const std::string& fileName) {
  const std::string path = place.Directory + fileName;
  std::string error;
  bool refused = false;
  if (picture.WritePngFile(path, &error, &refused)) return TSavedPicture{};
  if (!refused || place.FallBack == TFallBack::None) return Failure("cannot write " + Quoted(path) + ": " + error);

  const std::string fallBackPath = CurrentDirectory() + fileName;
  std::string fallBackError;
  if (!picture.WritePngFile(fallBackPath, &fallBackError)) {
    return Failure("cannot write " + Quoted(path) + ": " + error + "; nor " + Quoted(fallBackPath) + ": " +
                   fallBackError);
  }
  return TSavedPicture{"cannot write " + Quoted(path) + ": " + error + "; the picture went to " +
                       Quoted(fallBackPath) + " instead", true};
}

}  // namespace zarquex
