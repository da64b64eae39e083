// Where a copy of the program lives decides where its pictures go: a copy
// installed into a prefix writes into the current directory, as
// command-line tools do; one run from its build folder or an unpacked
// archive writes beside itself.
#pragma once

#include <string>
#include <string_view>

namespace zarquex {

// Whether the program in `programDirectory` is an installed copy: its
// directory is named "bin" and the prefix above it holds share/zarquex/,
// once links, "." and ".." are resolved. That is so wherever the prefix is
// (`cmake --install --prefix ANY`, the .deb's /usr, an unpacked .tar.gz);
// a build folder or an unpacked .zip has no such neighbour. A directory
// that does not exist is no installed copy's.
bool IsInstalledCopy(const std::string& programDirectory);

// A file of the installation's data, `share/<relative>` beside the
// program's bin directory, resolved; "" when there is none.
std::string InstalledDataFile(const std::string& programDirectory, std::string_view relative);

}  // namespace zarquex
