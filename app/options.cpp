#include "app/options.h"

#include <string_view>

namespace zarquex {

namespace {

struct TOptionSpec {
  char Short;              // '\0' when there is no short form
  std::string_view Long;   // without its leading "--"
  std::string_view Value;  // the value's name in the help text; empty for a flag
  std::string_view Help;
  void (*Apply)(TOptions& options, std::string value);
};

// A new option is a field in TOptions and one line here; the parser and the
// help text take everything else from this table.
constexpr TOptionSpec kOptionTable[] = {
    {'o', "output-dir", "DIR", "Write the picture into DIR instead of the program's folder",
     [](TOptions& o, std::string value) { o.OutputDir = std::move(value); }},
    {'\0', "indexed", "", "Write a palette picture of the colours the map uses: the same image in fewer bytes",
     [](TOptions& o, std::string) { o.Indexed = true; }},
    {'\0', "zlib", "", "Compress the picture with zlib, as a check of the map encoder and to compare the two",
     [](TOptions& o, std::string) { o.Zlib = true; }},
    {'\0', "priority", "low|high",
     "Draw only the tiles of that priority, colour index 0 transparent, as one of the console's layers",
     [](TOptions& o, std::string value) { o.Priority = std::move(value); }},
    {'h', "help", "", "Show this text", [](TOptions& o, std::string) { o.Help = true; }},
    {'\0', "version", "", "Show the version of zarquex", [](TOptions& o, std::string) { o.Version = true; }},
};

const TOptionSpec* FindShort(char name) {
  for (const auto& entry : kOptionTable)
    if (entry.Short != '\0' && entry.Short == name) return &entry;
  return nullptr;
}

const TOptionSpec* FindLong(std::string_view name) {
  for (const auto& entry : kOptionTable)
    if (entry.Long == name) return &entry;
  return nullptr;
}

}  // namespace

std::optional<TCommandLine> ParseOptions(const std::vector<std::string>& args, std::string& why) {
  why.clear();
  TCommandLine line;
  std::size_t next = 0;
  // The value of an option that takes one: `attached` when it came in the
  // same argument, else the following argument.
  auto takeValue = [&](const TOptionSpec& entry, const std::string& shown, std::optional<std::string> attached) {
    if (attached) {
      entry.Apply(line.Options, std::move(*attached));
      return true;
    }
    if (next < args.size()) {
      entry.Apply(line.Options, args[next++]);
      return true;
    }
    why = "option '" + shown + "' needs a value: " + shown + " " + std::string(entry.Value);
    return false;
  };

  while (next < args.size()) {
    const std::string& arg = args[next];
    if (arg == "--") {
      ++next;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the first argument ("-" is one)
    ++next;

    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string shown = arg.substr(0, equals);
      const TOptionSpec* entry = FindLong(std::string_view(shown).substr(2));
      if (entry == nullptr) {
        why = "unknown option '" + shown + "'";
        return std::nullopt;
      }
      std::optional<std::string> attached;
      if (equals != std::string::npos) attached = arg.substr(equals + 1);
      if (entry->Value.empty()) {
        if (attached) {
          why = "option '" + shown + "' takes no value";
          return std::nullopt;
        }
        entry->Apply(line.Options, {});
      } else if (!takeValue(*entry, shown, std::move(attached))) {
        return std::nullopt;
      }
      continue;
    }

    // A group of short options; one that takes a value ends the group,
    // with the rest of it as the value ("-oDIR").
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const std::string shown = std::string("-") + arg[k];
      const TOptionSpec* entry = FindShort(arg[k]);
      if (entry == nullptr) {
        why = "unknown option '" + shown + "'";
        return std::nullopt;
      }
      if (entry->Value.empty()) {
        entry->Apply(line.Options, {});
        continue;
      }
      std::optional<std::string> attached;
      if (k + 1 < arg.size()) attached = arg.substr(k + 1);
      if (!takeValue(*entry, shown, std::move(attached))) return std::nullopt;
      break;
    }
  }
  if (line.Options.Priority && *line.Options.Priority != "low" && *line.Options.Priority != "high") {
    why = "option '--priority' takes low or high, not '" + *line.Options.Priority + "'";
    return std::nullopt;
  }
  line.Operands.assign(args.begin() + static_cast<std::ptrdiff_t>(next), args.end());
  return line;
}

std::string OptionsHelpText() {
  std::string text = "OPTIONS (before [Filename]):\r\n";
  for (const auto& entry : kOptionTable) {
    const std::string value = entry.Value.empty() ? std::string() : " " + std::string(entry.Value);
    if (entry.Short != '\0') text += std::string("-") + entry.Short + value + ", ";
    text += "--" + std::string(entry.Long) + value + " - " + std::string(entry.Help) + ";\r\n";
  }
  text +=
      "-- - End the options, as before a [Filename] that starts with \"-\";\r\n"
      "-----------------------------\r\n"
      "\r\n";
  return text;
}

}  // namespace zarquex
