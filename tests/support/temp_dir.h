// A fresh directory for the running test, removed with all it holds when the
// test is done.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zarquex::testsupport {

class TTempDir {
 public:
  // "<stem>-<suite>-<test>-<process id>" in the system's temporary
  // directory. The process id keeps apart two runs of one test at the same
  // time (two build trees tested at once); a stem with blanks gives a path
  // with blanks. Whatever an earlier run left under the name is removed.
  explicit TTempDir(const std::string& stem = "zarquex");
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  // The names of the entries directly inside, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

// The names of the entries directly inside `directory`, sorted.
std::vector<std::string> NamesIn(const std::filesystem::path& directory);

}  // namespace zarquex::testsupport
