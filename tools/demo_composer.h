// The layout composer of the demo levels: where the ground runs, where pits,
// platforms, gems and decorations go, and what stands in the distance. It
// decides places only; demo_painter draws the pieces.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "format/layout.h"
#include "tools/demo_painter.h"
#include "tools/demo_random.h"
#include "tools/demo_theme.h"
#include "tools/demo_tiles.h"

namespace zarquex::demo {

constexpr int kPlaneColumns = kLevelBlockColumns;  // block columns of both planes

// A sprite placed with its top-left cell at (Column, Row).
struct TStamp {
  TSprite Sprite;
  int Column;
  int Row;
  TWordStyle Style;
};

// Ground heights are counted in half blocks (16 pixels) up from the bottom of
// plane A, at the left and right border of a column.
struct TGroundColumn {
  int Left = 0;
  int Right = 0;
  bool IsPit() const { return Left == 0 && Right == 0; }
};

struct TPlanA {
  std::vector<TGroundColumn> Ground;  // one per column
  std::vector<std::uint8_t> Buried;   // a buried detail per cell, column after column (0 = none)
  std::vector<TStamp> Stamps;
};

// Whether ground cell (column, row) shows a cliff face on its left or right:
// its neighbour's ground ends at or below the cell's bottom there.
bool WallLeft(const TPlanA& plan, int column, int row);
bool WallRight(const TPlanA& plan, int column, int row);
bool HasGround(const TPlanA& plan, int column, int row);

struct TBuildingColumn {
  int Height = 0;  // in blocks; 0 = no building
  int Shade = 0;
  bool EdgeLeft = false;
  bool EdgeRight = false;
  std::array<std::uint8_t, kPlaneBRows> Lights{};
};

struct TPlanB {
  std::vector<int> Ridge;  // mountain height in blocks at each column border (kPlaneColumns + 1)
  std::vector<TBuildingColumn> Buildings;
  bool HillBand = false;     // wooded hills across the bottom row
  std::vector<TStamp> Back;  // sun, moon and clouds, behind the mountains
  std::vector<TStamp> Front;
  // The first row of the pillar standing in each column, down to the
  // bottom of the plane; -1 where there is none.
  std::vector<int> PillarTop;
};

TPlanA ComposePlaneA(const TTheme& theme, const TSpriteSheet& sprites, TRandom& random);
// Plane B's pillars stand where they pass behind plane A's high platforms
// and in front of its low gems.
TPlanB ComposePlaneB(const TTheme& theme, const TSpriteSheet& sprites, const TPlanA& planA, TRandom& random);

}  // namespace zarquex::demo
