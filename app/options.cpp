/*
 * Reads the command line by a single table of option rules and lays out the help text from the
 * same table. ParseOptions goes through the words once, left to right: each is an argument, a long
 * option or a group of short ones, and the matching rule's Apply writes into the TOptions being
 * built. Later words therefore act on what earlier ones set: a repeated --scale keeps the last
 * value, while --import adds to its list. The first failure ends the parse, and nothing read
 * before it is returned.
 */
#include "app/options.h"

#include <algorithm>

#include "platform/quoted.h"

namespace zarquex {

namespace {

// A new option is a field in TOptions and one line here; the parser, the
// help text and the bash completion take everything else from this table.
constexpr TOptionRule kOptionTable[] = {
    {'o', "output-dir", "DIR",
     "write the picture into DIR, made where missing (default: beside the program, or the current "
     "directory for an installed copy)",
     [](TOptions& o, std::string value) { o.OutputDir = std::move(value); }, TValueCompletion::Directories},
    {'\0', "indexed", "", "write a palette PNG of the colours the map uses: the same image in fewer bytes",
     [](TOptions& o, std::string) { o.Indexed = true; }},
    {'\0', "zlib", "", "compress the picture with zlib, as a check of the map encoder and to compare the two",
     [](TOptions& o, std::string) { o.Zlib = true; }},
    {'\0', "priority", "low|high",
     "draw only the tiles of that priority, colour index 0 transparent, as one of the console's layers",
     [](TOptions& o, std::string value) { o.Priority = std::move(value); }, TValueCompletion::Words, "low high"},
    {'q', "quiet", "", "print no progress text; warnings and errors still go to standard error",
     [](TOptions& o, std::string) { o.Quiet = true; }},
    {'\0', "all", "", "draw every level's planes A, B and AB: zarquex [OPTIONS] --all ROM",
     [](TOptions& o, std::string) { o.All = true; }},
    {'\0', "levels", "LIST", "with --all, draw the levels of LIST (1-8, 3,5,7) instead of those --list finds",
     [](TOptions& o, std::string value) { o.Levels = std::move(value); }, TValueCompletion::Nothing},
    {'\0', "tiles", "", "also write the level's 512 tiles as a sheet, Level_NN_Tiles.png",
     [](TOptions& o, std::string) { o.Tiles = true; }},
    {'\0', "blocks", "", "also write each plane's 256 blocks as sheets, Level_NN_BlocksA.png and B",
     [](TOptions& o, std::string) { o.Blocks = true; }},
    {'\0', "grid", "", "with --blocks, draw lines between the blocks and their numbers in hexadecimal",
     [](TOptions& o, std::string) { o.Grid = true; }},
    {'\0', "scale", "N", "draw the sheets N times larger, N from 1 to 8",
     [](TOptions& o, std::string value) { o.Scale = std::move(value); }, TValueCompletion::Words,
     "1 2 3 4 5 6 7 8"},
    {'\0', "html", "", "also write index.html, a page to browse the levels drawn, with their data as Level_NN.js",
     [](TOptions& o, std::string) { o.Html = true; }},
    {'\0', "tiled", "",
     "also write the level as a map for the Tiled editor, Level_NN.tmx, with its tileset; with --all, and a "
     "world of the maps, Levels.world",
     [](TOptions& o, std::string) { o.Tiled = true; }},
    {'\0', "list", "", "print the levels of ROM that hold a map, with their sizes and colours: zarquex --list ROM",
     [](TOptions& o, std::string) { o.List = true; }},
    {'\0', "import", "MAP",
     "write a new ROM image with the level of MAP as edited in Tiled: zarquex --import MAP ROM OUT; MAP is a "
     "Level_NN.tmx, the same map saved as .tmj or .json, or a .world of maps; may repeat",
     [](TOptions& o, std::string value) { o.Imports.push_back(std::move(value)); }},
    {'h', "help", "", "show this text and exit", [](TOptions& o, std::string) { o.Help = true; }},
    {'\0', "version", "", "show the version and exit", [](TOptions& o, std::string) { o.Version = true; }},
};

}  // namespace

// The table has static storage, so the span and pointers into it stay valid for the whole run.
std::span<const TOptionRule> OptionRules() { return kOptionTable; }

namespace {

const TOptionRule* FindShort(char name) {
  // Rules without a short form hold '\0' there; without the first test, a '\0' in a word would
  // match the first of them, "indexed".
  for (const auto& entry : kOptionTable)
    if (entry.Short != '\0' && entry.Short == name) return &entry;
  return nullptr;
}

const TOptionRule* FindLong(std::string_view name) {
  // Only the whole name matches: "--out" is not taken for "--output-dir". An empty name, as in
  // "--=x", finds nothing.
  for (const auto& entry : kOptionTable)
    if (entry.Long == name) return &entry;
  return nullptr;
}

// A level such as "-1" is an argument, and so is "-", which names a file.
bool IsOperand(std::string_view word) {
  // The size test takes the empty word as well as "-", and keeps word[1] within bounds for the
  // caller.
  if (word.size() < 2 || word[0] != '-') return true;
  // "-12" is an argument, but "-1a" goes on as a group of short options. A digit therefore cannot
  // serve as a short option of its own.
  return std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TResult<TCommandLine> ParseOptions(const std::vector<std::string>& args) {
  TCommandLine line;
  std::size_t next = 0;
  // The value of an option that takes one: `attached` when it came in the
  // same argument, else the following argument, whatever it looks like.
  auto takeValue = [&](const TOptionRule& entry, const std::string& shown,
                       std::optional<std::string> attached) -> TResult<void> {
    // An attached value may be empty: "--output-dir=" stores an empty string and leaves the next
    // word alone.
    if (attached) {
      entry.Apply(line.Options, std::move(*attached));
      return {};
    }
    // `next` already stands past the option, and moving it on keeps the value from being parsed
    // again. In "--output-dir -q" the directory is "-q" and Quiet stays false.
    if (next < args.size()) {
      entry.Apply(line.Options, args[next++]);
      return {};
    }
    // A final "--scale" is answered with the form to type, "--scale N".
    return Failure("option " + Quoted(shown) + " needs a value: " + Quoted(shown + " " + std::string(entry.Value)),
                   TFailureKind::Option);
  };

  while (next < args.size()) {
    const std::string& arg = args[next++];
    // Must come before the long options, where "--" would be looked up as an empty name. The "--"
    // itself is dropped; a second one after it is kept as an argument.
    if (arg == "--") {
      line.Operands.insert(line.Operands.end(), args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
      break;
    }
    if (IsOperand(arg)) {
      line.Operands.push_back(arg);
      continue;
    }

    if (arg[1] == '-') {
      // The first '=' splits the word, so "--output-dir=a=b" has the value "a=b". With no '=',
      // find gives npos and substr takes the whole word.
      const std::size_t equals = arg.find('=');
      const std::string shown = arg.substr(0, equals);
      const TOptionRule* entry = FindLong(std::string_view(shown).substr(2));
      if (entry == nullptr) return Failure("unknown option " + Quoted(shown), TFailureKind::Option);
      std::optional<std::string> attached;
      if (equals != std::string::npos) attached = arg.substr(equals + 1);
      // An empty Value marks a flag. Even "--quiet=" is refused, since `attached` then holds an
      // empty string rather than nothing.
      if (entry->Value.empty()) {
        if (attached) return Failure("option " + Quoted(shown) + " takes no value", TFailureKind::Option);
        entry->Apply(line.Options, {});
      } else if (TResult<void> taken = takeValue(*entry, shown, std::move(attached)); !taken) {
        return taken.Failure();
      }
      continue;
    }

    // A group of short options; one that takes a value ends the group,
    // with the rest of it as the value ("-oDIR").
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string shown = std::string("-") + arg[k];
      const TOptionRule* entry = FindShort(arg[k]);
      if (entry == nullptr) return Failure("unknown option " + Quoted(shown), TFailureKind::Option);
      // A flag leaves the rest of the group to be read: "-qh" sets Quiet, then Help.
      if (entry->Value.empty()) {
        entry->Apply(line.Options, {});
        continue;
      }
      std::optional<std::string> attached;
      // In "-qoDIR" the value is "DIR"; in "-qo" nothing is left, so the next argument is taken.
      // '=' has no meaning here: "-o=DIR" gives "=DIR".
      if (k + 1 < arg.size()) attached = arg.substr(k + 1);
      if (TResult<void> taken = takeValue(*entry, shown, std::move(attached)); !taken) return taken.Failure();
      // The rest of the word was the value; without this its letters would be read as options.
      break;
    }
  }
  return line;
}

namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpTextColumn = 24;  // where each option's text goes

// `text` in lines of at most kHelpWidth columns, each but the first begun
// by `indent` blanks; the first line begins after `used` columns.
std::string Wrapped(std::string_view text, std::size_t used, std::size_t indent, std::string_view lineEnd) {
  std::string out;
  std::size_t column = used;
  // True until a word stands on the line. It keeps a blank from starting a line, and lets a word
  // wider than the line stand alone and run over instead of being broken.
  bool lineEmpty = true;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The 1 is the blank before the word: at column 74 a word of 5 ends at 80 and fits, one of 6
    // would end at 81 and moves down.
    if (!lineEmpty && column + 1 + word.size() > kHelpWidth) {
      out += lineEnd;
      out.append(indent, ' ');
      column = indent;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++column;
    }
    out += word;
    // Counts bytes as columns, so the help texts must keep to one byte per character.
    column += word.size();
    lineEmpty = false;
  }
  out += lineEnd;
  return out;
}

}  // namespace

std::string OptionsHelpText(std::string_view lineEnd) {
  std::string text;
  for (const auto& entry : kOptionTable) {
    std::string forms = "  ";
    // Four blanks, as wide as "-o, ", keep the long names in one column.
    forms += entry.Short != '\0' ? std::string("-") + entry.Short + ", " : std::string("    ");
    forms += "--" + std::string(entry.Long);
    if (!entry.Value.empty()) forms += "=" + std::string(entry.Value);
    // The text beside the forms when they leave room, else on the next
    // line, in the same column.
    if (forms.size() + 2 <= kHelpTextColumn) {
      // At least two blanks part the forms from the text. "  -o, --output-dir=DIR" is 22 wide and
      // just fits; the priority option's forms take 25, so its text starts on the next line.
      forms.append(kHelpTextColumn - forms.size(), ' ');
      text += forms;
    } else {
      text += forms + std::string(lineEnd) + std::string(kHelpTextColumn, ' ');
    }
    // Both branches end at kHelpTextColumn, so the first line and the wrapped ones have the same
    // 56 columns for text.
    text += Wrapped(entry.Help, kHelpTextColumn, kHelpTextColumn, lineEnd);
  }
  return text;
}

}  // namespace zarquex
