/*
 * Puts the padded number first, so names up to level 99 sort in level order.
 */
#include "output/level_files.h"

#include "platform/text.h"

namespace zarquex {

std::string LevelFileName(std::uint8_t level, std::string_view rest) {
  std::string name = "Level_" + IntToStrPadded(level, 2);
  name += rest;
  return name;
}

}  // namespace zarquex
