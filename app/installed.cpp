/*
 * Looks around the program's directory on disk to tell an installed copy and to find its data
 * files; a lookup that fails counts as nothing there.
 */
#include "app/installed.h"

#include "platform/filesystem.h"

namespace zarquex {

bool IsInstalledCopy(const std::string& programDirectory) {
  if (programDirectory.empty()) return false;
  std::string program = ResolvedPath(programDirectory);
  while (program.size() > 1 && (program.back() == '/' || program.back() == '\\')) program.pop_back();
  // With trailing separators gone, "/usr/bin/" is cut at index 4 and leaves "bin"; the root "/"
  // keeps its one character and leaves an empty name.
  const std::size_t cut = program.find_last_of("/\\");
  if (cut == std::string::npos || program.substr(cut + 1) != "bin") return false;
  const TResult<TFileKind> share = FileKindOf(DirectoryPrefix(program) + "../share/zarquex");
  return share && *share == TFileKind::Directory;
}

std::string InstalledDataFile(const std::string& programDirectory, std::string_view relative) {
  if (programDirectory.empty()) return "";
  const std::string path = ResolvedPath(DirectoryPrefix(programDirectory) + "../share/" + std::string(relative));
  const TResult<TFileKind> kind = FileKindOf(path);
  return kind && *kind == TFileKind::Regular ? path : std::string();
}

}  // namespace zarquex
