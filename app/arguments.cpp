#include "app/arguments.h"

#include <algorithm>

#include "app/failure_cause.h"
#include "app/run_notes.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
#include "platform/text.h"

namespace zarquex {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The bytes of the character `text` starts with: a whole UTF-8 sequence
// where one begins it, else the first byte alone (a text in another
// encoding keeps the byte it had).
std::string_view FirstCharacter(std::string_view text) {
  if (text.empty()) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  }
  if (length == 1 || text.size() < length) return text.substr(0, 1);
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return text.substr(0, 1);
  }
  return text.substr(0, length);
}

// The plane's first character becomes part of the output file name; it must
// not be able to point the file somewhere else or make an unusable name.
bool PlaneFitsFileName(const std::string& plane) {
  if (plane.empty()) return false;
  auto c = static_cast<unsigned char>(plane.front());
  if (c < 32 || c == 127) return false;
  // A C1 control (U+0080 to U+009F) would put a terminal control into the name.
  if (c == 0xC2 && FirstCharacter(plane).size() == 2 && static_cast<unsigned char>(plane[1]) < 0xA0) return false;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return false;
    default:
      return true;
  }
}

bool IsCompositeText(std::string_view plane) {
  return plane.size() == 2 && UpCase(plane[0]) == 'A' && UpCase(plane[1]) == 'B';
}

// Only the whole text "a" draws plane A, yet the file is named after the
// first character: "Ab1" would draw plane B into plane A's file and replace
// a real plane-A map.
bool PlaneWouldMislabel(const std::string& plane) {
  return plane.size() > 1 && (plane.front() == 'a' || plane.front() == 'A') && !IsCompositeText(plane);
}

}  // namespace

TResult<void> CheckRomPath(const std::string& path) {
  const TResult<TFileKind> kind = FileKindOf(path);
  if (!kind) return CannotOpenRom(path, kind.Failure());
  switch (*kind) {
    case TFileKind::Regular: return {};
    case TFileKind::Directory: return CannotOpenRom(path, "is a directory");
    case TFileKind::Other: break;
  }
  return CannotOpenRom(path, "is not a regular file");
}

bool TPlaneChoice::Named() const {
  return IsCompositeText(Text) || Text == "a" || Text == "A" || Text == "b" || Text == "B";
}

TPlaneChoice ChoosePlane(std::string_view text) {
  if (IsCompositeText(text)) return {TMapPlanes::AB, "AB", std::string(text)};
  const bool planeA = text == "a" || text == "A";
  std::string name(FirstCharacter(text));
  if (name.size() == 1) name[0] = UpCase(name[0]);
  return {planeA ? TMapPlanes::A : TMapPlanes::B, std::move(name), std::string(text)};
}

std::uint8_t ParseLevel(const std::string& text) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt(text)) & 0xFFu);
}

bool IsPlainLevel(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), IsDigit)) return false;
  const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
  return text.size() - first <= 3 && ParseLevel(std::string(text)) == StrToInt(text);
}

bool LooksSwapped(std::string_view level, std::string_view plane) {
  if (!plane.empty() && (plane.front() == '-' || plane.front() == '+')) plane.remove_prefix(1);
  return !plane.empty() && std::all_of(plane.begin(), plane.end(), IsDigit) &&
         std::none_of(level.begin(), level.end(), IsDigit);
}

std::string LevelShown(const TMapArguments& map) {
  if (!map.LevelText || IsPlainLevel(*map.LevelText)) return "level " + IntToStrPadded(map.Level, 1);
  return "level " + Quoted(*map.LevelText);
}

TResult<TMapArguments> CheckArguments(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    return Failure("expected 3 arguments (ROM LEVEL PLANE), got " +
                       IntToStrPadded(static_cast<std::uint32_t>(args.size()), 1),
                   TFailureKind::Usage);
  }
  if (const TResult<void> rom = CheckRomPath(args[0]); !rom) return Failure(rom.Cause(), TFailureKind::Usage);
  // A blank level 0 named after the level text would pass for success.
  if (LooksSwapped(args[1], args[2])) return Failure(SwappedArgumentsHint(args), TFailureKind::Usage);
  if (!PlaneFitsFileName(args[2])) {
    return Failure(args[2].empty() ? std::string("the plane is empty; it must be A, B or AB")
                                   : "the plane " + Quoted(args[2]) + " cannot start a file name; it must be A, B or AB",
                   TFailureKind::Usage);
  }
  if (PlaneWouldMislabel(args[2])) {
    return Failure("the plane " + Quoted(args[2]) + " would name plane A's file but draw plane B; it must be A, B or AB",
                   TFailureKind::Usage);
  }
  TMapArguments map{args[0], ParseLevel(args[1]), ChoosePlane(args[2])};
  map.LevelText = args[1];
  return map;
}

}  // namespace zarquex
