/*
 * Decides cell by cell what stands where on the two planes of a demo level. Plane A starts from a
 * height profile of the ground; its solid cells are marked as taken, and sprites then claim free
 * cells in order of importance, so whatever comes later gives way. Plane B gets a ridge, sky
 * pieces, buildings or hills, and pillars read from the platforms of plane A, which must therefore
 * be composed first. A single random generator runs through all of it, so the order of the draws
 * is part of the result.
 */
#include "tools/demo_composer.h"

#include <algorithm>

namespace zarquex::demo {

namespace {

// The limits and the start height are even, and so is each change of `height` below. Level ground
// therefore lies on a block border; odd heights occur just in the middle of a gentle slope.
constexpr int kLowestGround = 4;  // half blocks
constexpr int kHighestGround = 14;
constexpr int kStartHeight = 6;
constexpr TWordStyle kForeground{true, false};
constexpr TWordStyle kDecoration{false, true};

// Which cells of a plane are taken, so that placed pieces never overlap.
class TOccupancy {
 public:
  explicit TOccupancy(int rows) : rows_(rows), taken_(static_cast<std::size_t>(kPlaneColumns) * rows, false) {}
  // A rectangle that reaches outside the plane counts as not free, so callers may try positions
  // beyond the edges.
  bool Free(int column, int row, int columns, int rows) const {
    if (column < 0 || row < 0 || column + columns > kPlaneColumns || row + rows > rows_) return false;
    for (int c = column; c < column + columns; ++c) {
      for (int r = row; r < row + rows; ++r) {
        if (taken_[Index(c, r)]) return false;
      }
    }
    return true;
  }
  // Does no bounds check of its own: the cells must lie inside the plane, as they do after Free
  // has returned true.
  void Take(int column, int row, int columns, int rows) {
    for (int c = column; c < column + columns; ++c) {
      for (int r = row; r < row + rows; ++r) taken_[Index(c, r)] = true;
    }
  }

 private:
  std::size_t Index(int column, int row) const { return static_cast<std::size_t>(column) * rows_ + row; }
  int rows_;
  std::vector<bool> taken_;
};

// Places sprites into one plane's stamp list without overlaps.
class TPlacer {
 public:
  // Keeps references, so the three arguments must outlive the placer. Two placers with separate
  // stamp lists may share one occupancy, and their pieces then avoid each other.
  TPlacer(const TSpriteSheet& sprites, std::vector<TStamp>& stamps, TOccupancy& occupancy)
      : sprites_(sprites), stamps_(stamps), occupancy_(occupancy) {}
  bool Fits(TSprite sprite, int column, int row) const {
    return occupancy_.Free(column, row, sprites_.Columns(sprite), sprites_.Rows(sprite));
  }
  // Either takes the cells and records the stamp, or changes nothing and returns false. Many
  // callers ignore the result, which simply leaves out a piece that has no room.
  bool TryPlace(TSprite sprite, int column, int row, TWordStyle style) {
    if (!Fits(sprite, column, row)) return false;
    occupancy_.Take(column, row, sprites_.Columns(sprite), sprites_.Rows(sprite));
    stamps_.push_back({sprite, column, row, style});
    return true;
  }

 private:
  const TSpriteSheet& sprites_;
  std::vector<TStamp>& stamps_;
  TOccupancy& occupancy_;
};

int Bottom(int row) { return 2 * (kPlaneARows - 1 - row); }  // a cell's bottom in half blocks

// The first row of a column that holds ground.
int GroundTopRow(const TGroundColumn& ground) {
  const int height = std::max(ground.Left, ground.Right);
  // Rounds up, so a half-filled cell counts as ground: heights 7 and 8 both give kPlaneARows - 4.
  // A pit gives kPlaneARows, one past the last row.
  return kPlaneARows - (height + 1) / 2;
}

// ---- Plane A ----

std::vector<TGroundColumn> ComposeGround(const TTerrainMood& mood, TRandom& random) {
  std::vector<TGroundColumn> ground;
  ground.reserve(kPlaneColumns);
  int height = kStartHeight;
  // Drops what would run past the right edge, so features need not check the width and the profile
  // ends with exactly kPlaneColumns entries.
  auto put = [&](int left, int right) {
    if (ground.size() < static_cast<std::size_t>(kPlaneColumns)) ground.push_back({left, right});
  };
  auto flat = [&](int columns) {
    for (int k = 0; k < columns; ++k) put(height, height);
  };

  flat(8);
  // One round adds at most 7 level columns and 6 of slope, so starting it with more than 24
  // columns left keeps at least 12 for the closing stretch. No pit can then reach the goal or the
  // right edge.
  while (ground.size() < static_cast<std::size_t>(kPlaneColumns - 24)) {
    flat(random.Between(2, 7));
    const int roll = random.Below(100);
    // The percentages are stacked on one roll: with 10, 30 and 20, rolls 0-9 make a pit, 10-39
    // slopes, 40-59 a step, and the rest just more level ground.
    if (roll < mood.PitPercent) {
      const int width = random.Between(2, 5);
      for (int k = 0; k < width; ++k) put(0, 0);
      // The far side of the pit may lie one block higher or lower than the near side.
      height = std::clamp(height + 2 * random.Between(-1, 1), kLowestGround, kHighestGround);
    } else if (roll < mood.PitPercent + mood.SlopePercent) {
      int direction = random.Chance(50) ? 2 : -2;
      // Turning round at a limit ensures that the first hill fits; later ones stop at the limit
      // instead.
      if (height + direction > kHighestGround || height + direction < kLowestGround) direction = -direction;
      for (int hills = random.Between(1, 3); hills > 0; --hills) {
        const int next = height + direction;
        if (next > kHighestGround || next < kLowestGround) break;
        if (random.Chance(50)) {  // gentle: two columns for one block
          // From height 6 upwards this gives the columns 6-7 and 7-8, against a single 6-8 when
          // steep. Each right border equals the next left border, so the slope shows no cliff.
          put(height, height + direction / 2);
          put(height + direction / 2, next);
        } else {
          put(height, next);
        }
        height = next;
      }
    } else if (roll < mood.PitPercent + mood.SlopePercent + mood.StepPercent) {
      const int step = random.Chance(50) ? 2 : 4;
      // No column is added here: the cliff appears where the next level stretch starts at the new
      // height. At a limit the clamp can shorten the step or cancel it.
      height = std::clamp(height + (random.Chance(50) ? step : -step), kLowestGround, kHighestGround);
    }
  }
  flat(kPlaneColumns);  // the closing stretch, where the goal stands
  return ground;
}

void BuryDetails(TPlanA& plan, TRandom& random) {
  plan.Buried.assign(static_cast<std::size_t>(kPlaneColumns) * kPlaneARows, 0);
  for (int column = 0; column < kPlaneColumns; ++column) {
    const TGroundColumn& ground = plan.Ground[column];
    for (int row = 0; row < kPlaneARows - 1; ++row) {
      // Well below the grass (16 pixels at least), away from cliff faces.
      const bool deep = std::min(ground.Left, ground.Right) >= Bottom(row) + 3;
      // The chance comes last, so a number is drawn just for cells that could hold a detail.
      if (!deep || WallLeft(plan, column, row) || WallRight(plan, column, row) || !random.Chance(14)) continue;
      plan.Buried[static_cast<std::size_t>(column) * kPlaneARows + row] =
          static_cast<std::uint8_t>(random.Between(1, kBuriedDetails));
    }
  }
}

void PlacePlatforms(const TPlanA& plan, const TTerrainMood& mood, TPlacer& placer, TRandom& random) {
  for (int column = 8; column < kPlaneColumns - 16; ++column) {
    if (!random.Chance(mood.PlatformPercent)) continue;
    const int length = random.Between(3, 6);
    int groundTop = kPlaneARows;
    // The smallest row is the highest ground, looked for under the platform and one column to
    // either side. The loop's bounds keep both extra columns inside the plane.
    for (int c = column - 1; c <= column + length; ++c) groundTop = std::min(groundTop, GroundTopRow(plan.Ground[c]));
    const int lowest = groundTop - 3;  // at least 80 pixels of headroom below
    const int highest = std::max(3, groundTop - 6);
    // High ground leaves no room: a top row of 5 gives lowest 2 and highest 3, while a top row of
    // 10 allows rows 4 to 7.
    if (lowest < highest) continue;
    const int row = random.Between(highest, lowest);
    bool free = true;
    // The whole length and the row above it are tested with Gem before any piece is placed, so
    // that no platform is begun where one of its columns is blocked.
    for (int c = column; c < column + length; ++c) free = free && placer.Fits(TSprite::Gem, c, row - 1);
    for (int c = column; c < column + length; ++c) free = free && placer.Fits(TSprite::Gem, c, row);
    if (!free) continue;
    placer.TryPlace(TSprite::PlatformLeft, column, row, kForeground);
    for (int c = column + 1; c < column + length - 1; ++c) {
      placer.TryPlace(TSprite::PlatformMiddle, c, row, kForeground);
    }
    placer.TryPlace(TSprite::PlatformRight, column + length - 1, row, kForeground);
    if (random.Chance(60)) {
      for (int c = column + 1; c < column + length - 1; ++c) placer.TryPlace(TSprite::Gem, c, row - 1, kDecoration);
    }
    // The loop adds one more column: a platform of length 4 at column 20 with a gap of 1 makes 26
    // the next candidate, leaving 24 and 25 empty.
    column += length + random.Between(1, 4);
  }
}

// An arc of gems over every pit.
void PlacePitGems(const TPlanA& plan, TPlacer& placer) {
  for (int column = 1; column < kPlaneColumns - 1; ++column) {
    // Only the first column of a pit gets past this test, so each pit is handled once.
    if (!plan.Ground[column].IsPit() || plan.Ground[column - 1].IsPit()) continue;
    int end = column;
    while (end < kPlaneColumns && plan.Ground[end].IsPit()) ++end;
    // The higher of the two rims sets the level. `end` is a valid column because the ground closes
    // with a level stretch.
    const int rim = std::min(GroundTopRow(plan.Ground[column - 1]), GroundTopRow(plan.Ground[end]));
    for (int c = column - 1; c <= end; ++c) {
      const bool side = c == column - 1 || c == end;
      // A pit over columns 30 to 32 gets gems two rows above the rim row at 29 and 33, and three
      // rows above it in between.
      placer.TryPlace(TSprite::Gem, c, rim - (side ? 2 : 3), kDecoration);
    }
  }
}

void PlaceDecorations(const TPlanA& plan, const TTerrainMood& mood, TPlacer& placer, TRandom& random) {
  for (int column = 0; column < kPlaneColumns - 8; ++column) {
    const TGroundColumn& ground = plan.Ground[column];
    const TGroundColumn& next = plan.Ground[column + 1];
    if (ground.IsPit() || ground.Left != ground.Right) continue;
    // The height is even on level ground, so the division is exact: height 6 gives kPlaneARows -
    // 4, just above the top ground row.
    const int row = kPlaneARows - 1 - ground.Left / 2;  // the cell resting on the surface
    const bool wide = next.Left == ground.Left && next.Right == ground.Left;
    // The division by 3 drops the remainder, so a setting of 10 means a chance of 3 and one below
    // 3 means none. If the tree finds no room, the choice falls through to the smaller pieces.
    if (wide && random.Chance(mood.TreePercent / 3) && placer.TryPlace(TSprite::Tree, column, row - 2, kDecoration)) {
      // Skips the second column, which the piece just placed covers as well.
      ++column;
    } else if (wide && random.Chance(mood.BushPercent / 3) &&
               placer.TryPlace(TSprite::Bush, column, row, kDecoration)) {
      ++column;
    } else if (random.Chance(7)) {
      placer.TryPlace(TSprite::Flowers, column, row, kDecoration);
    } else if (random.Chance(5)) {
      placer.TryPlace(TSprite::Rock, column, row, kDecoration);
    } else if (random.Chance(4)) {
      for (int k = 0; k < 3; ++k) placer.TryPlace(TSprite::Gem, column + k, row - 1, kDecoration);
    }
  }
}

// ---- Plane B ----

std::vector<int> ComposeRidge(int lowest, int highest, TRandom& random) {
  std::vector<int> ridge(kPlaneColumns + 1);
  int height = random.Between(lowest, highest);
  int direction = 1;
  for (int& border : ridge) {
    border = height;
    if (random.Chance(15)) continue;  // a short flat crest or saddle
    if (random.Chance(30)) direction = -direction;
    if (height + direction > highest || height + direction < lowest) direction = -direction;
    height += direction;
  }
  return ridge;
}

std::vector<TBuildingColumn> ComposeCity(TPlacer& sky, TRandom& random) {
  std::vector<TBuildingColumn> city(kPlaneColumns);
  int shade = 0;
  // Has no step of its own: a gap and a building each advance the column by at least one. Columns
  // in a gap keep height 0.
  for (int column = 0; column < kPlaneColumns;) {
    if (random.Chance(12)) {  // a gap: the mountains show through
      column += random.Between(1, 2);
      continue;
    }
    const int width = std::min(random.Between(1, 3), kPlaneColumns - column);
    const int height = random.Between(2, 5);
    // Alternates from building to building, so that two standing side by side can be told apart.
    shade = 1 - shade;
    for (int k = 0; k < width; ++k) {
      TBuildingColumn& building = city[column + k];
      building.Height = height;
      building.Shade = shade;
      building.EdgeLeft = k == 0;
      building.EdgeRight = k == width - 1;
      for (auto& lights : building.Lights) lights = static_cast<std::uint8_t>(random.Below(4));
    }
    // The roof is in row kPlaneBRows - height, so the antenna's row is the one above it.
    if (random.Chance(30)) sky.TryPlace(TSprite::Antenna, column + width / 2, kPlaneBRows - 1 - height, TWordStyle{});
    column += width;
  }
  return city;
}

// A pillar through the first middle piece of every platform that lies in
// plane B's rows, from two rows above it (above its gems) to the bottom.
std::vector<int> ComposePillars(const TPlanA& planA) {
  std::vector<int> top(kPlaneColumns, -1);
  for (const TStamp& stamp : planA.Stamps) {
    // Each platform has one left piece, so it stands for the whole platform, and the column after
    // it holds the first middle piece.
    if (stamp.Sprite != TSprite::PlatformLeft || stamp.Row >= kPlaneBRows) continue;
    top[stamp.Column + 1] = std::max(0, stamp.Row - 2);
  }
  return top;
}

}  // namespace

bool HasGround(const TPlanA& plan, int column, int row) {
  const TGroundColumn& ground = plan.Ground[column];
  // The comparison is strict, so a pit of height 0 has no ground even in the bottom row, whose
  // bottom is 0.
  return std::max(ground.Left, ground.Right) > Bottom(row);
}

bool WallLeft(const TPlanA& plan, int column, int row) {
  // Where the ground steps up from 6 to 10, the cells with bottoms 6 and 8 show a face. The first
  // column has no left neighbour and so no face.
  return column > 0 && plan.Ground[column].Left > Bottom(row) && plan.Ground[column - 1].Right <= Bottom(row);
}

bool WallRight(const TPlanA& plan, int column, int row) {
  return column + 1 < kPlaneColumns && plan.Ground[column].Right > Bottom(row) &&
         plan.Ground[column + 1].Left <= Bottom(row);
}

TPlanA ComposePlaneA(const TTheme& theme, const TSpriteSheet& sprites, TRandom& random) {
  TPlanA plan;
  plan.Ground = ComposeGround(theme.Mood, random);
  BuryDetails(plan, random);

  TOccupancy occupancy(kPlaneARows);
  for (int column = 0; column < kPlaneColumns; ++column) {
    for (int row = 0; row < kPlaneARows; ++row) {
      if (HasGround(plan, column, row)) occupancy.Take(column, row, 1, 1);
    }
  }
  TPlacer placer(sprites, plan.Stamps, occupancy);
  const int goalColumn = kPlaneColumns - 6;
  // The goal goes first, while nothing but ground is taken, so no platform, gem or tree can claim
  // its cells.
  placer.TryPlace(TSprite::Goal, goalColumn, GroundTopRow(plan.Ground[goalColumn]) - 4, kDecoration);
  PlacePlatforms(plan, theme.Mood, placer, random);
  PlacePitGems(plan, placer);
  PlaceDecorations(plan, theme.Mood, placer, random);
  return plan;
}

TPlanB ComposePlaneB(const TTheme& theme, const TSpriteSheet& sprites, const TPlanA& planA, TRandom& random) {
  TPlanB plan;
  const int highest = theme.Scenery == TScenery::Peaks ? 5 : (theme.Scenery == TScenery::City ? 3 : 4);
  plan.Ridge = ComposeRidge(2, highest, random);
  plan.HillBand = theme.Hills;

  // The sky rows above the scenery hold the sun or moon and the clouds.
  TOccupancy sky(kPlaneBRows);
  TPlacer back(sprites, plan.Back, sky);
  const TSprite light = theme.Moon ? TSprite::Moon : TSprite::Sun;
  for (int column = 40; column < kPlaneColumns; column += 256) back.TryPlace(light, column, 0, TWordStyle{false, true});

  // Filled for every scenery, because the level builder reads an entry for each column; height 0
  // stands for no building.
  plan.Buildings.assign(kPlaneColumns, TBuildingColumn{});
  if (theme.Scenery == TScenery::City) {
    TPlacer front(sprites, plan.Front, sky);
    // The antennas share the sky's occupancy and are placed before the clouds, so a cloud that
    // would touch one is left out.
    plan.Buildings = ComposeCity(front, random);
  }

  const int cloudGap = theme.Scenery == TScenery::Peaks ? 4 : 8;
  for (int column = random.Below(6); column < kPlaneColumns; column += random.Between(cloudGap, 2 * cloudGap + 6)) {
    const TSprite cloud = random.Chance(50) ? TSprite::Cloud2 : TSprite::Cloud3;
    back.TryPlace(cloud, column, random.Between(0, 2), TWordStyle{false, true});
  }

  if (theme.Hills && theme.Scenery != TScenery::City) {
    // A separate occupancy lets the hills overlap the clouds and the sun, which belong to the back
    // list.
    TOccupancy hills(kPlaneBRows);
    TPlacer front(sprites, plan.Front, hills);
    for (int column = random.Below(3); column < kPlaneColumns; column += random.Between(1, 4)) {
      const TSprite bump = random.Chance(50) ? TSprite::HillBump2 : TSprite::HillBump3;
      // A placed bump moves the column past its own width before the loop adds the random gap.
      if (front.TryPlace(bump, column, kPlaneBRows - 2, TWordStyle{})) column += sprites.Columns(bump);
    }
  }
  plan.PillarTop = ComposePillars(planA);
  return plan;
}

}  // namespace zarquex::demo
