// The options that may come before the three map arguments, GNU style:
// "-o DIR", "-oDIR", "--output-dir DIR", "--output-dir=DIR", short flags
// grouped ("-h"), and "--" to end the options. The first argument that is
// not an option ends them too, so a level such as "-1" stays an argument.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zarquex {

struct TOptions {
  std::optional<std::string> OutputDir;  // -o, --output-dir
  bool Indexed = false;                  // --indexed
  bool Zlib = false;                     // --zlib
  std::optional<std::string> Priority;   // --priority: "low" or "high", checked by ParseOptions
  bool Help = false;                     // -h, --help
  bool Version = false;                  // --version
};

struct TCommandLine {
  TOptions Options;
  std::vector<std::string> Operands;  // what follows the options, as given
};

// The options and the arguments after them; nothing when an option is
// unknown, lacks its value or has one it does not take, with `why` holding
// one line for standard error that names the option.
std::optional<TCommandLine> ParseOptions(const std::vector<std::string>& args, std::string& why);

// The options section of the help text: one line per option, each ended by
// CR LF, in the style of the usage text.
std::string OptionsHelpText();

}  // namespace zarquex
