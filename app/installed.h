// Where a copy of the program lives decides where its pictures go: a copy
// installed among the system's programs writes into the current directory,
// as command-line tools do; one run from its build folder or an unpacked
// archive writes beside itself.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zarquex {

// The directories an installed copy runs from: the install prefix's bin
// directory the build was configured with, and the packages' /usr/bin.
// None on Windows, whose installed folders refuse new files anyway.
std::vector<std::string> InstalledProgramDirectories();

// Whether `programDirectory` is one of `installedDirectories`, once links,
// "." and ".." are resolved on both sides (a link /usr/local/bin -> /usr/bin
// or a doubled separator change nothing). Directories that do not exist
// match nothing.
bool IsInstalledDirectory(const std::string& programDirectory, std::span<const std::string> installedDirectories);

// A file of the installation's data, `share/<relative>` beside the
// program's bin directory, resolved; "" when there is none.
std::string InstalledDataFile(const std::string& programDirectory, std::string_view relative);

}  // namespace zarquex
