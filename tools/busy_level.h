// Levels made to be hard for the map encoder, for its benchmark and tests:
// a busy level of many distinct tiles drawn at random, and a demo level
// with a share of its blocks replaced at random (between the two).
#pragma once

#include <cstdint>

#include "tools/demo_level.h"

namespace zarquex::demo {

// 512 distinct patterns of mixed kinds (a few colours at random, diagonal
// gradients, stripes with a mark, all sixteen indices at random), block
// definitions of random patterns with random flips on both palette lines,
// and block maps that repeat a short sequence of columns with 15 % of the
// cells a random block. The same seed gives the same level.
TLevelData BuildBusyLevel(std::uint32_t seed);

// `level` with `percent` of the cells of both block maps replaced by a
// random block of those it defines.
TLevelData ScatterBlocks(TLevelData level, int percent, std::uint32_t seed);

}  // namespace zarquex::demo
