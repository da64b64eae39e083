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
// the ROM, states a size other than 0. Nothing is unpacked. A failure when
// reading the ROM fails.
TResult<std::vector<TLevelSummary>> ListLevels(TStream& rom);

// "level 7: layout 28672 bytes, patterns 16384 bytes, 31 colours".
std::string LevelSummaryLine(const TLevelSummary& level);

// Checks the one argument and prints a line per level on standard output.
// Returns the exit status: 2 after the usage text, 1 when the ROM cannot be
// read, else 0.
int RunListLevels(const std::vector<std::string>& operands);

}  // namespace zarquex
