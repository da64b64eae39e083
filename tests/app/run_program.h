// Starts a program and collects what it writes, for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace zarquex::testing {

struct TRunResult {
  int Status = -1;  // exit status, or -1 when it did not exit normally
  std::string Out;
  std::string Err;
};

// Runs `program` with `args` (no shell involved) in directory `cwd`.
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace zarquex::testing
