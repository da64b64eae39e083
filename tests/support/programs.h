// The programs of Debian packages that tests run against what the tool
// writes (Tiled's, say): found on the PATH, or a test failure that names
// the package to install. Such a test never skips.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace zarquex::testsupport {

inline std::optional<std::string> PackageProgram(const std::string& name, const std::string& package) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
    std::error_code error;
    if (end > start && std::filesystem::is_regular_file(candidate, error)) return candidate.string();
    start = end + 1;
  }
  ADD_FAILURE() << name << " is not on the PATH: install the Debian package " << package << " (apt-get install "
                << package << ")";
  return std::nullopt;
}

}  // namespace zarquex::testsupport
