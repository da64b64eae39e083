// The command line of a map run: [Filename] [Level] [Plane].
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mappicture/map_picture.h"
#include "platform/result.h"
#include "render/vdp.h"

namespace zarquex {

// The plane text, decided once: what is drawn, and what follows "Plane" in
// the file name ("A", "B", "X", "AB").
struct TPlaneChoice {
  TMapPlanes Planes = TMapPlanes::B;
  std::string Name;
  std::string Text;  // as typed
  // Whether the text is A, B or AB in any case; any other is read as B.
  bool Named() const;
};

// "AB" in any case is the composite and is named "AB"; "A" and "a" are plane
// A; every other text is plane B, named after its first character
// upper-cased (a whole UTF-8 character where one begins the text; nothing
// for the empty text).
TPlaneChoice ChoosePlane(std::string_view text);

struct TMapArguments {
  std::string RomPath;
  std::uint8_t Level = 0;
  TPlaneChoice Plane;
  std::optional<TPriority> Priority = std::nullopt;  // --priority: only the tiles of that layer
  // The level as typed, for messages; none when it came as a number.
  std::optional<std::string> LevelText = std::nullopt;
};

// "level 7" for a level typed as a plain decimal or given as a number;
// "level '300'" for one read as something else than typed.
std::string LevelShown(const TMapArguments& map);

// The arguments when they fit; otherwise a failure with a one-line reason
// for standard error.
TResult<TMapArguments> CheckArguments(const std::vector<std::string>& args);

// Whether `path` can be the ROM image: a failure's cause is the one line
// for standard error, "cannot open ROM image 'x': " and why ("No such file
// or directory", "is a directory", "is not a regular file").
TResult<void> CheckRomPath(const std::string& path);

// The level as the tool reads it: the low 8 bits of the decimal value.
std::uint8_t ParseLevel(const std::string& text);

// Whether `text` is read as what it says: decimal digits only, 0 to 255.
bool IsPlainLevel(std::string_view text);

// Whether the level and the plane look swapped: the plane text is a whole
// number (an optional sign, then digits) and the level text has no digit.
bool LooksSwapped(std::string_view level, std::string_view plane);

}  // namespace zarquex
