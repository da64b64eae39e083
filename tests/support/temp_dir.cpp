/*
 * Gives a test its own directory under the system's temporary one, emptied on creation and removed
 * on destruction.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace zarquex::testsupport {

namespace {

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(::_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

}  // namespace

TTempDir::TTempDir(const std::string& stem) {
  // Null when no test is running; the name then has only the stem and the process id.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = stem;
  if (test != nullptr) name += std::string("-") + test->test_suite_name() + "-" + test->name();
  name += "-" + std::to_string(ProcessId());
  std::replace(name.begin(), name.end(), '/', '_');  // parameterised tests are named "Suite/Test/3"
  path_ = std::filesystem::temp_directory_path() / name;
  // Clears what an earlier process with the same id may have left. Two directories alive in one
  // test need different stems, or the second would delete the first.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TTempDir::~TTempDir() {
  std::error_code ignored;  // a destructor must not throw: what cannot go stays
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TTempDir::Names() const { return NamesIn(path_); }

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified, so sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zarquex::testsupport
