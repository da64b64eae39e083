// Places in a level as Tiled's status bar shows them: the column and row,
// then the pixel of the top left corner.
#pragma once

#include <string>

#include "format/layout.h"

namespace zarquex {

constexpr int kPlaceTilePixels = 8;

// "cell 1234,10 (x 9872, y 80)"
inline std::string CellPlace(int column, int row) {
  return "cell " + std::to_string(column) + "," + std::to_string(row) + " (x " +
         std::to_string(column * kPlaceTilePixels) + ", y " + std::to_string(row * kPlaceTilePixels) + ")";
}

// "block 308,2 (x 9856, y 64)"
inline std::string BlockPlace(int column, int row) {
  constexpr int kBlockPixels = kBlockTiles * kPlaceTilePixels;
  return "block " + std::to_string(column) + "," + std::to_string(row) + " (x " +
         std::to_string(column * kBlockPixels) + ", y " + std::to_string(row * kBlockPixels) + ")";
}

}  // namespace zarquex
