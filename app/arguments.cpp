#include "app/arguments.h"

#include "platform/filesystem.h"
#include "platform/text.h"

namespace zarquex {

namespace {

// The plane's first character becomes part of the output file name; it must
// not be able to point the file somewhere else or make an unusable name.
bool PlaneFitsFileName(const std::string& plane) {
  if (plane.empty()) return false;
  auto c = static_cast<unsigned char>(plane.front());
  if (c < 32 || c == 127) return false;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      return true;
  }
}

}  // namespace

std::uint8_t ParseLevel(const std::string& text) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt(text)) & 0xFFu);
}

std::optional<TMapArguments> CheckArguments(const std::vector<std::string>& args, std::string& why) {
  why.clear();
  if (args.size() != 3) return std::nullopt;
  if (!FileExists(args[0])) {
    why = "cannot open ROM image '" + args[0] + "': " + (DirectoryExists(args[0]) ? "is a directory" : "no such file");
    return std::nullopt;
  }
  if (!PlaneFitsFileName(args[2])) {
    why = args[2].empty() ? std::string("the plane is empty; it must be A or B")
                          : "the plane '" + args[2] + "' cannot start a file name; it must be A or B";
    return std::nullopt;
  }
  return TMapArguments{args[0], ParseLevel(args[1]), args[2]};
}

}  // namespace zarquex
