// What a command line asks for, read and checked in one place into one
// typed value, and the running of it. main alone turns a failure's kind
// into the exit status and the message.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/run_plan.h"
#include "platform/result.h"

namespace zarquex {

// --help: the program named as it was called.
struct THelpCommand {
  std::string ProgramName;
};

// --version.
struct TVersionCommand {};

// `zarquex [OPTIONS] ROM LEVEL PLANE`: one map, then its sheets, its Tiled
// map and its page. The plan's output place is chosen when it runs.
struct TMapCommand {
  TRunPlan Plan;
  std::optional<std::string> OutputDir;  // -o
};

// `zarquex [OPTIONS] --all ROM`: the whole game, run the same way.
struct TAllLevelsCommand {
  TRunPlan Plan;
  std::optional<std::string> OutputDir;  // -o
};

// `zarquex --list ROM`: the levels that hold a map.
struct TListCommand {
  std::string RomPath;
};

// `zarquex --import MAP ROM OUT`: a new ROM image from edited maps.
struct TImportCommand {
  std::vector<std::string> MapPaths;
  std::string RomPath;
  std::string OutPath;
};

using TCommand =
    std::variant<THelpCommand, TVersionCommand, TMapCommand, TAllLevelsCommand, TListCommand, TImportCommand>;

// The command of the program's arguments (without the program's name),
// every option and argument checked. A failure is a usage failure for the
// three-argument form's arguments, an option failure for anything else.
TResult<TCommand> ReadCommand(const std::vector<std::string>& args, std::string_view programName);

// Runs the command, writing its progress text and its notes as it goes. A
// failure is the run's own, for main to say, or Reported where the run
// went on past its failures and said each of them as it came. The standard
// library's exceptions pass through, but for those that end a file's work,
// which fail that file.
TResult<void> RunCommand(const TCommand& command);

}  // namespace zarquex
