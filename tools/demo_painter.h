// The tile-pattern painter of the demo levels: every piece of scenery as pixel
// art. Field painters fill one 32x32 cell of a plane from a few numbers;
// sprites are objects of one or more cells that the layout composer places.
// Textures repeat every 8 pixels and most shapes are mirror images of
// themselves, so equal and flipped tiles can share one pattern.
#pragma once

#include <array>
#include <vector>

#include "format/layout.h"
#include "tools/demo_image.h"
#include "tools/demo_theme.h"

namespace zarquex::demo {

constexpr int kPlaneBRows = kPlaneBBlockRows;
constexpr int kPlaneARows = kPlaneABlockRows;

// Plane B, back to front.
void PaintSky(TImage& cell, int row);
// The mountain range: its top edge crosses the cell's left and right borders
// at these pixel rows of the cell (0 = top; may lie above or below the cell).
// Faces that fall to the right are in shade.
void PaintMountain(TImage& cell, int row, int topLeft, int topRight, bool shaded, int snowLine);
struct TBuildingCell {
  bool Roof;
  int Shade;   // 0 or 1
  int Lights;  // which windows are lit, 0-3
  bool EdgeLeft;
  bool EdgeRight;
  auto operator<=>(const TBuildingCell&) const = default;
};
void PaintBuilding(TImage& cell, const TBuildingCell& building);
void PaintHillBand(TImage& cell);
// A marble pillar in front of the whole level: it fills tile columns 2 and 3
// of its cells exactly, so its tiles can take the priority bit without
// carrying any sky in front of plane A. `capital` tops it.
constexpr int kPillarLeft = 2 * kTileSize;
constexpr int kPillarWidth = 2 * kTileSize;
void PaintPillar(TImage& cell, bool capital);

// Plane A.
struct TGroundCell {
  int TopLeft;  // the surface at the cell's borders, in pixel rows of the cell
  int TopRight;
  bool WallLeft;  // a cliff face towards a pit or a lower neighbour
  bool WallRight;
  bool Bedrock;
  auto operator<=>(const TGroundCell&) const = default;
};
void PaintGround(TImage& cell, const TGroundCell& ground);
constexpr int kBuriedDetails = 8;  // pebbles, boulder, root, crystals, each also mirrored
void PaintBuriedDetail(TImage& cell, int detail);  // 1 to kBuriedDetails

enum class TSprite {
  Cloud2, Cloud3, Sun, Moon, HillBump2, HillBump3, Antenna,
  PlatformLeft, PlatformMiddle, PlatformRight, Bush, Tree, Rock, Flowers, Gem, Goal,
  Count
};

class TSpriteSheet {
 public:
  explicit TSpriteSheet(const TTheme& theme);
  const TImage& Image(TSprite sprite) const { return images_[static_cast<int>(sprite)]; }
  int Columns(TSprite sprite) const { return Image(sprite).Width() / kBlockSize; }
  int Rows(TSprite sprite) const { return Image(sprite).Height() / kBlockSize; }

 private:
  std::vector<TImage> images_;
};

}  // namespace zarquex::demo
