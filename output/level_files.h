// The names of a level's files, all begun the same way: "Level_07" and what
// the file holds ("Level_07_PlaneA.png", "Level_07.tmx").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarquex {

// "Level_" and the level with at least two digits, then `rest`.
std::string LevelFileName(std::uint8_t level, std::string_view rest = {});

}  // namespace zarquex
