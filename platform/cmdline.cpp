/*
 * Gives the program its arguments and its own name on each platform. On Windows the raw command
 * line is split here by the rules of SplitCommandLine and argv is ignored; elsewhere argv is
 * copied from its second element. Both ways leave out the program's name, which the last two
 * functions take from argv[0].
 */
#include "platform/cmdline.h"

#include "platform/windows_api.h"

namespace zarquex {

namespace {

bool IsBlank(char c) {
  // Without the cast, bytes above 127 could be negative. NUL is not blank, because it ends the
  // line.
  auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] == '\0') break;
    std::string word;
    while (i < line.size() && line[i] != '\0' && !IsBlank(line[i])) {
      if (line[i] == '"') {
        // A quoted stretch runs to the next quote; both quotes are kept here
        // and only an enclosing pair is removed below.
        word += line[i++];
        while (i < line.size() && line[i] != '\0' && line[i] != '"') word += line[i++];
        if (i < line.size() && line[i] == '"') word += line[i++];
      } else {
        word += line[i++];
      }
    }
    // "a b" becomes a b, and "" becomes an empty argument, but x="a b" stays one word with its
    // quotes.
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') word = word.substr(1, word.size() - 2);
    words.push_back(std::move(word));
  }
  if (!words.empty()) words.erase(words.begin());  // the program's own name
  return words;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  return SplitCommandLine(::GetCommandLineA());
#else
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
#endif
}

std::string ProgramName(int argc, char** argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return "zarquex";
  const std::string_view path = argv[0];
#ifdef _WIN32
  // The colon covers a drive without a separator: C:tool.exe gives tool.exe.
  const std::size_t cut = path.find_last_of("\\/:");
#else
  const std::size_t cut = path.find_last_of('/');
#endif
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // A path that ends in a separator leaves no name, so the default is used.
  return name.empty() ? std::string("zarquex") : std::string(name);
}

std::string ProgramAsCalled(int argc, char** argv) {
  if (argc < 1 || argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') return "zarquex";
  return argv[0];
}

}  // namespace zarquex
