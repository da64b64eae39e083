#include "app/installed.h"

#include "platform/filesystem.h"

namespace zarquex {

std::vector<std::string> InstalledProgramDirectories() {
  std::vector<std::string> directories;
#ifdef ZARQUEX_INSTALL_BINDIR
  directories.emplace_back(ZARQUEX_INSTALL_BINDIR);
#endif
#ifdef ZARQUEX_PACKAGE_BINDIR
  directories.emplace_back(ZARQUEX_PACKAGE_BINDIR);
#endif
  return directories;
}

bool IsInstalledDirectory(const std::string& programDirectory, std::span<const std::string> installedDirectories) {
  const std::string program = ResolvedPath(programDirectory);
  if (program.empty()) return false;
  for (const std::string& directory : installedDirectories) {
    if (!directory.empty() && ResolvedPath(directory) == program) return true;
  }
  return false;
}

std::string InstalledDataFile(const std::string& programDirectory, std::string_view relative) {
  if (programDirectory.empty()) return "";
  const std::string path = ResolvedPath(DirectoryPrefix(programDirectory) + "../share/" + std::string(relative));
  const TResult<TFileKind> kind = FileKindOf(path);
  return kind && *kind == TFileKind::Regular ? path : std::string();
}

}  // namespace zarquex
