// `zarquex --list ROM`: which levels of a ROM image hold a map, so that a
// user with a ROM of their own knows which ones to draw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/stream.h"

namespace zarquex {

// What the directory and the palette table say of one level.
struct TLevelSummary {
  std::uint8_t Level = 0;
  std::uint32_t LayoutBytes = 0;   // unpacked size in its layout record
  std::uint32_t PatternBytes = 0;  // unpacked size in its pattern record
  int Colours = 0;                 // different colours of its palette other than black
};

// The levels, 0 first, then 1 to 255, whose layout record, whole inside
// the ROM, states a size other than 0, and whose records could be the
// game's: each unpacks, from packed data that begins inside the ROM, into
// no more than the format holds (kLayoutBytesUsed of layout, the
// kPatternBytesUsed of 512 tiles), the patterns into whole 32-byte tiles;
// and the level's palette lies inside the ROM. Nothing is unpacked. A failure when reading the ROM fails.
TResult<std::vector<TLevelSummary>> ListLevels(TStream& rom);

// "level 7: layout 28672 bytes, patterns 16384 bytes, 31 colours".
std::string LevelSummaryLine(const TLevelSummary& level);

// The failure of a ROM image in which ListLevels finds no level.
TFailure NotAGameRom(const std::string& romPath);

// Prints a line per level of the ROM image at `romPath` (a regular file, as
// CheckRomPath has it) on standard output. A failure's cause is the one line
// for standard error when the ROM cannot be read or has no such level.
TResult<void> PrintLevelList(const std::string& romPath);

}  // namespace zarquex
