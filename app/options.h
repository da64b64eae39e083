// The options of a map run, GNU style: "-o DIR", "-oDIR", "--output-dir
// DIR", "--output-dir=DIR", short flags grouped ("-qh"). Options may come
// before, between or after the three map arguments; "--" ends them, and a
// word of "-" and digits ("-1") or "-" alone stays an argument.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace zarquex {

struct TOptions {
  std::optional<std::string> OutputDir;  // -o, --output-dir
  bool Indexed = false;                  // --indexed
  bool Zlib = false;                     // --zlib
  std::optional<std::string> Priority;   // --priority: "low" or "high", checked by ParseOptions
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
};

struct TCommandLine {
  TOptions Options;
  std::vector<std::string> Operands;  // the words that are no options, in their order
};

// The options and the arguments among them; a failure whose cause names the
// option when one is unknown, lacks its value or has one it does not take.
TResult<TCommandLine> ParseOptions(const std::vector<std::string>& args);

// The options section of the help text: each option's forms, its text
// beside them, wrapped to fit 80 columns; every line ended by `lineEnd`.
std::string OptionsHelpText(std::string_view lineEnd);

}  // namespace zarquex
