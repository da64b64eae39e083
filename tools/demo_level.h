// One demo level: its plan painted, cut into tiles and blocks, and laid out
// as the game's layout and pattern resources.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/demo_theme.h"

namespace zarquex::demo {

struct TLevelData {
  std::vector<std::uint8_t> Layout;    // block definitions and block maps of both planes
  std::vector<std::uint8_t> Patterns;  // 32 bytes per tile pattern
  std::array<std::uint16_t, 64> Palette{};
  int PatternCount = 0;
  int BlockCountA = 0;
  int BlockCountB = 0;
};

TLevelData BuildLevel(const TTheme& theme);

}  // namespace zarquex::demo
