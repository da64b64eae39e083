// The Tiled world of a run of several levels (Levels.world): their maps
// laid out one below the other, so that Tiled opens them together.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "output/saved_file.h"
#include "platform/result.h"

namespace zarquex {

inline constexpr std::string_view kTiledWorldFileName = "Levels.world";

// The .world document of a run of `levels`: taken in ascending order, the
// map of the i-th at x 0, y 512 * i, for those among `saved` (a level whose
// map failed leaves its place empty).
std::string TiledWorldText(std::vector<std::uint8_t> levels, const std::vector<std::uint8_t>& saved);

// Saves the world of TiledWorldText in `place`, whole or not at all. A
// failure's cause is the one line for standard error.
TResult<TSavedPicture> SaveTiledWorld(const std::vector<std::uint8_t>& levels, const std::vector<std::uint8_t>& saved,
                                      const TOutputPlace& place);

}  // namespace zarquex
