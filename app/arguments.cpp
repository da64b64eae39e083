#include "app/arguments.h"

#include "app/failure_cause.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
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
  if (!kind) return Failure(CannotOpenRom(path, kind.Cause()));
  switch (*kind) {
    case TFileKind::Regular: return {};
    case TFileKind::Directory: return Failure(CannotOpenRom(path, "is a directory"));
    case TFileKind::Other: break;
  }
  return Failure(CannotOpenRom(path, "is not a regular file"));
}

TPlaneChoice ChoosePlane(std::string_view text) {
  if (IsCompositeText(text)) return {TMapPlanes::AB, "AB"};
  const bool planeA = text == "a" || text == "A";
  return {planeA ? TMapPlanes::A : TMapPlanes::B, text.empty() ? std::string() : std::string(1, UpCase(text.front()))};
}

std::uint8_t ParseLevel(const std::string& text) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(StrToInt(text)) & 0xFFu);
}

TResult<TMapArguments> CheckArguments(const std::vector<std::string>& args) {
  if (args.size() != 3) {
    return Failure("expected 3 arguments (ROM LEVEL PLANE), got " +
                   IntToStrPadded(static_cast<std::uint32_t>(args.size()), 1));
  }
  if (const TResult<void> rom = CheckRomPath(args[0]); !rom) return Failure(rom.Cause());
  if (!PlaneFitsFileName(args[2])) {
    return Failure(args[2].empty() ? std::string("the plane is empty; it must be A, B or AB")
                                   : "the plane " + Quoted(args[2]) + " cannot start a file name; it must be A, B or AB");
  }
  if (PlaneWouldMislabel(args[2])) {
    return Failure("the plane " + Quoted(args[2]) + " would name plane A's file but draw plane B; it must be A, B or AB");
  }
  return TMapArguments{args[0], ParseLevel(args[1]), ChoosePlane(args[2])};
}

}  // namespace zarquex
