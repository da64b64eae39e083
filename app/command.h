// What a command line asks for, read and checked in one place into one
// typed value, and the running of it. main turns what comes back into the
// exit status and the last line on standard error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/all_levels.h"
#include "app/arguments.h"
#include "app/map_job.h"
#include "platform/result.h"
#include "sheets/sheet_files.h"

namespace zarquex {

// --help: the program named as it was called.
struct THelpCommand {
  std::string ProgramName;
};

// --version.
struct TVersionCommand {};

// `zarquex [OPTIONS] ROM LEVEL PLANE`: one map, then its sheets, its Tiled
// map and its page.
struct TMapCommand {
  TMapArguments Map;
  TSheetChoice Sheets;
  bool Tiled = false;  // --tiled
  bool Html = false;   // --html
  TMapJob Job;
  std::optional<std::string> OutputDir;  // -o
};

// `zarquex [OPTIONS] --all ROM`: the whole game; its output place is
// chosen when it runs.
struct TAllLevelsCommand {
  TAllLevelsRun Run;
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
// every option and argument checked. A failure's cause is the line for
// standard error that follows the usage text.
TResult<TCommand> ReadCommand(const std::vector<std::string>& args, std::string_view programName);

// Runs the command, writing its progress text and its notes as it goes. A
// failure's cause is the one line for standard error, or empty where the
// run went on past its failures and said each of them as it came
// (FailuresSaid). The standard library's exceptions pass through, but for
// those that end a picture's work, which fail that picture.
TResult<void> RunCommand(const TCommand& command);

}  // namespace zarquex
