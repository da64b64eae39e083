// Starts a program and collects what it writes, for end-to-end tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zarquex::testing {

struct TRunResult {
  int Status = -1;  // exit status, or -1 when it did not exit normally
  int Signal = 0;   // the signal that ended it, if one did
  std::string Out;
  std::string Err;
};

// How the program is started.
enum class TRunAs {
  Caller,
  // Without the power to write where file permissions forbid it: as the
  // caller when that is not root, else as the user "nobody". The child
  // exits with kCannotRunUnprivileged when it cannot become that user, or
  // cannot then enter `cwd` or start the program.
  Unprivileged,
};
constexpr int kCannotRunUnprivileged = 125;

// Where the program's standard output goes.
enum class TStdout {
  Captured,     // into TRunResult::Out
  Closed,       // nowhere: the program starts with it closed
  ReaderGone,   // into a pipe whose reading end is closed before it starts
};

// Runs `program` with `args` (no shell involved) in directory `cwd`.
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      TRunAs as = TRunAs::Caller, TStdout out = TStdout::Captured);

// A fresh directory for one test: a copy of the program in bin/, where it
// writes its pictures, and an empty work/ to start it in, so that anything
// it leaves in either shows.
class TProgramSandbox {
 public:
  TProgramSandbox();

  std::filesystem::path Bin() const { return dir_.Path() / "bin"; }
  std::filesystem::path Work() const { return dir_.Path() / "work"; }
  // The program with `args`, started in Work().
  TRunResult Run(const std::vector<std::string>& args, TRunAs as = TRunAs::Caller,
                 TStdout out = TStdout::Captured) const;

 private:
  testsupport::TTempDir dir_;
  std::string program_;
};

}  // namespace zarquex::testing
