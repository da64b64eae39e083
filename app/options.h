// The options of a run, GNU style: "-o DIR", "-oDIR", "--output-dir DIR",
// "--output-dir=DIR", short flags grouped ("-qh"). Options may come before,
// between or after the arguments; "--" ends them, and a word of "-" and
// digits ("-1") or "-" alone stays an argument. The words are taken here as
// they are; app/command.h checks what they mean.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zarquex {

struct TOptions {
  std::optional<std::string> OutputDir;  // -o, --output-dir
  bool Indexed = false;                  // --indexed
  bool Zlib = false;                     // --zlib
  std::optional<std::string> Priority;   // --priority, as given
  bool Help = false;                     // -h, --help
  bool Version = false;                  // --version
  bool Quiet = false;                    // -q, --quiet
  bool All = false;                      // --all
  std::optional<std::string> Levels;     // --levels, as given
  bool Tiles = false;                    // --tiles
  bool Blocks = false;                   // --blocks
  bool Grid = false;                     // --grid
  std::optional<std::string> Scale;      // --scale, as given
  bool Html = false;                     // --html
  bool Tiled = false;                    // --tiled
  bool List = false;                     // --list
  std::vector<std::string> Imports;      // --import, each MAP in the order given

  bool operator==(const TOptions&) const = default;
};

struct TCommandLine {
  TOptions Options;
  std::vector<std::string> Operands;  // the words that are no options, in their order
};

// What a shell's completion offers for an option's value.
enum class TValueCompletion : std::uint8_t {
  Files,        // file names: the default, for any value
  Directories,  // directory names
  Words,        // the words of TOptionRule::Words
  Nothing,      // no guess: the value is the user's to type
};

// One option: its forms, its help, what it does to TOptions. The parser,
// the help text and the bash completion all take their options from the
// one table of these.
struct TOptionRule {
  char Short;              // '\0' when there is no short form
  std::string_view Long;   // without its leading "--"
  std::string_view Value;  // the value's name in the help text; empty for a flag
  std::string_view Help;
  void (*Apply)(TOptions& options, std::string value);
  TValueCompletion Completion = TValueCompletion::Files;  // for an option with a value
  std::string_view Words = {};                            // for Words: the values, separated by blanks
};

// Every option, in the order the help shows them.
std::span<const TOptionRule> OptionRules();

// The options and the arguments among them; a failure whose cause names the
// option when one is unknown, lacks its value or has one it does not take.
// The values themselves are checked by ReadCommand (app/command.h).
TResult<TCommandLine> ParseOptions(const std::vector<std::string>& args);

// The options section of the help text: each option's forms, its text
// beside them, wrapped to fit 80 columns; every line ended by `lineEnd`.
std::string OptionsHelpText(std::string_view lineEnd);

}  // namespace zarquex
