/*
 * Builds a complete demo level from a theme. The composer decides the places; each cell of a plane
 * is then described by a recipe, a list of painting steps with their numbers, and a painter turns
 * each new recipe into a block and reuses it for equal ones. The block numbers go into the plane's
 * map at once, while definitions and patterns are collected after both planes are laid out,
 * because blocks are added on demand.
 */
#include "tools/demo_level.h"

#include <algorithm>
#include <map>

#include "format/layout.h"

#include "tools/demo_composer.h"
#include "tools/demo_painter.h"
#include "tools/demo_tiles.h"

namespace zarquex::demo {

namespace {

// The tiles a pillar fills: tile columns 2 and 3 of every tile row.
constexpr std::uint16_t kPillarTiles = 0xCCCC;
// Each hex digit of the mask is one tile row, and 0xC sets its bits 2 and 3. The mask is written
// by hand, so this check ties it to the pillar's painted position.
static_assert(kPillarLeft == 2 * kTileSize && kPillarWidth == 2 * kTileSize);

// One painting step of a cell and the numbers it is painted from.
enum class TLayerKind { Sky, Mountain, Building, HillBand, Ground, Buried, Sprite, Pillar };
struct TLayer {
  TLayerKind Kind;
  // Numbers a step doesn't use stay 0, so that equal steps compare equal. Anything that affects
  // the picture must be in here, or cells that look different would share a block.
  std::array<int, 5> Args{};
  auto operator<=>(const TLayer&) const = default;
};

// Everything a cell's block is made from: equal recipes give equal blocks,
// so each is painted only once.
struct TCellRecipe {
  std::vector<TLayer> Layers;
  TWordStyle Style;
  std::uint16_t HighTiles = 0;  // tiles drawn in front of plane A's low tiles, as TBlockSet::Add takes them
  auto operator<=>(const TCellRecipe&) const = default;
};

class TCellPainter {
 public:
  // The remembered numbers belong to this block set, so each plane needs a painter of its own.
  TCellPainter(TBlockSet& blocks, const TSpriteSheet& sprites) : blocks_(blocks), sprites_(sprites) {}

  std::uint8_t BlockFor(const TCellRecipe& recipe) {
    // A cell with no layers, such as open air on plane A, takes block 0 without painting or adding
    // anything.
    if (recipe.Layers.empty()) return 0;
    if (const auto known = known_.find(recipe); known != known_.end()) return known->second;
    const std::uint8_t block = blocks_.Add(Paint(recipe), recipe.Style, recipe.HighTiles);
    known_.emplace(recipe, block);
    return block;
  }

 private:
  // Paints the layers in list order, later ones over earlier ones.
  TImage Paint(const TCellRecipe& recipe) const {
    TImage cell(kBlockSize, kBlockSize);
    for (const TLayer& layer : recipe.Layers) {
      const auto& a = layer.Args;
      // The meaning of each number depends on its position, which must match the order used by the
      // LayOut functions and AddStampLayers. Flags travel as 0 or 1.
      switch (layer.Kind) {
        case TLayerKind::Sky: PaintSky(cell, a[0]); break;
        case TLayerKind::Mountain: PaintMountain(cell, a[0], a[1], a[2], a[3] != 0, a[4]); break;
        case TLayerKind::Building: PaintBuilding(cell, {a[0] != 0, a[1], a[2], a[3] != 0, a[4] != 0}); break;
        case TLayerKind::HillBand: PaintHillBand(cell); break;
        case TLayerKind::Ground: PaintGround(cell, {a[0], a[1], a[2] != 0, a[3] != 0, a[4] != 0}); break;
        case TLayerKind::Buried: PaintBuriedDetail(cell, a[0]); break;
        case TLayerKind::Pillar: PaintPillar(cell, a[0] != 0); break;
        case TLayerKind::Sprite: {
          const TImage& sprite = sprites_.Image(static_cast<TSprite>(a[0]));
          // Cuts out the one cell of the sprite that falls here; its transparent pixels keep the
          // layers below visible.
          cell.Stamp(sprite.Cropped(a[1] * kBlockSize, a[2] * kBlockSize, kBlockSize, kBlockSize), 0, 0);
          break;
        }
      }
    }
    return cell;
  }

  TBlockSet& blocks_;
  const TSpriteSheet& sprites_;
  std::map<TCellRecipe, std::uint8_t> known_;
};

// For each cell of a plane, the stamps that cover it, in placing order.
std::vector<std::vector<const TStamp*>> StampsByCell(const std::vector<TStamp>& stamps, const TSpriteSheet& sprites,
                                                     int rows) {
  std::vector<std::vector<const TStamp*>> cells(static_cast<std::size_t>(kPlaneColumns) * rows);
  for (const TStamp& stamp : stamps) {
    for (int dx = 0; dx < sprites.Columns(stamp.Sprite); ++dx) {
      for (int dy = 0; dy < sprites.Rows(stamp.Sprite); ++dy) {
        // There is no bounds check: the composer records a stamp only when all of it lies inside
        // the plane. The pointers stay valid as long as the stamp list isn't changed.
        cells[static_cast<std::size_t>(stamp.Column + dx) * rows + stamp.Row + dy].push_back(&stamp);
      }
    }
  }
  return cells;
}

void AddStampLayers(TCellRecipe& recipe, const std::vector<const TStamp*>& stamps, int column, int row) {
  for (const TStamp* stamp : stamps) {
    const int sprite = static_cast<int>(stamp->Sprite);
    // Stores the cell's offset within the sprite, not its place in the level: a sprite at column
    // 40, row 2 gives offsets 1 and 1 for cell (41, 3). Other copies of the sprite can thus share
    // the block.
    recipe.Layers.push_back({TLayerKind::Sprite, {sprite, column - stamp->Column, row - stamp->Row}});
    // One style serves the whole block, so a property that any of its stamps asks for applies to
    // all of it.
    recipe.Style.Priority = recipe.Style.Priority || stamp->Style.Priority;
    recipe.Style.AliasLines = recipe.Style.AliasLines || stamp->Style.AliasLines;
  }
}

void LayOutPlaneA(const TPlanA& plan, const TSpriteSheet& sprites, TCellPainter& painter,
                  std::vector<std::uint8_t>& layout) {
  const auto stamps = StampsByCell(plan.Stamps, sprites, kPlaneARows);
  for (int column = 0; column < kPlaneColumns; ++column) {
    const TGroundColumn& ground = plan.Ground[column];
    for (int row = 0; row < kPlaneARows; ++row) {
      const std::size_t cell = static_cast<std::size_t>(column) * kPlaneARows + row;
      TCellRecipe recipe;
      if (HasGround(plan, column, row)) {
        const int bottom = 2 * (kPlaneARows - 1 - row);
        // Turns half blocks above the bottom of the plane into pixels below the top of this cell:
        // height 7 over a bottom of 6 gives 32 - 16 = 16, halfway down. Negative values lie above
        // the cell.
        int topLeft = kBlockSize - 16 * (ground.Left - bottom);
        int topRight = kBlockSize - 16 * (ground.Right - bottom);
        // Giving all such cells the same numbers, whatever their depth, lets them share a recipe
        // and so a block.
        if (std::max(topLeft, topRight) <= -16) topLeft = topRight = -16;  // the surface no longer shows
        recipe.Layers.push_back({TLayerKind::Ground,
                                 {topLeft, topRight, WallLeft(plan, column, row) ? 1 : 0,
                                  WallRight(plan, column, row) ? 1 : 0, row == kPlaneARows - 1 ? 1 : 0}});
        recipe.Style.Priority = true;
      }
      if (plan.Buried[cell] != 0) recipe.Layers.push_back({TLayerKind::Buried, {plan.Buried[cell]}});
      AddStampLayers(recipe, stamps[cell], column, row);
      layout[kPlaneABlockMap + cell] = painter.BlockFor(recipe);
    }
  }
}

void LayOutPlaneB(const TPlanB& plan, const TTheme& theme, const TSpriteSheet& sprites, TCellPainter& painter,
                  std::vector<std::uint8_t>& layout) {
  const auto back = StampsByCell(plan.Back, sprites, kPlaneBRows);
  const auto front = StampsByCell(plan.Front, sprites, kPlaneBRows);
  for (int column = 0; column < kPlaneColumns; ++column) {
    for (int row = 0; row < kPlaneBRows; ++row) {
      const std::size_t cell = static_cast<std::size_t>(column) * kPlaneBRows + row;
      TCellRecipe recipe;
      // The sky is always painted, so no recipe of plane B is empty, and its row keeps cells of
      // different rows apart.
      recipe.Layers.push_back({TLayerKind::Sky, {row}});
      AddStampLayers(recipe, back[cell], column, row);

      // Mountain tops more than a cell above are all the same buried rock.
      const int topLeft = std::max(-kBlockSize, kBlockSize * (kPlaneBRows - plan.Ridge[column] - row));
      const int topRight = std::max(-kBlockSize, kBlockSize * (kPlaneBRows - plan.Ridge[column + 1] - row));
      // A top of 32 or more on both sides means that the mountain starts below this cell.
      if (std::min(topLeft, topRight) < kBlockSize) {
        // A slope that falls to the right is the shaded side.
        const bool shaded = plan.Ridge[column + 1] < plan.Ridge[column];
        recipe.Layers.push_back({TLayerKind::Mountain, {row, topLeft, topRight, shaded ? 1 : 0, theme.SnowLine}});
      }
      const TBuildingColumn& building = plan.Buildings[column];
      // A building of height 3 fills the last three rows; the first of them is flagged as the
      // roof.
      if (building.Height > 0 && row >= kPlaneBRows - building.Height) {
        recipe.Layers.push_back({TLayerKind::Building,
                                 {row == kPlaneBRows - building.Height ? 1 : 0, building.Shade, building.Lights[row],
                                  building.EdgeLeft ? 1 : 0, building.EdgeRight ? 1 : 0}});
      }
      if (plan.HillBand && row == kPlaneBRows - 1) recipe.Layers.push_back({TLayerKind::HillBand, {}});
      AddStampLayers(recipe, front[cell], column, row);
      // The pillar is painted last, over everything else in the cell, and the flag marks its top
      // piece.
      if (const int top = plan.PillarTop[column]; top >= 0 && row >= top) {
        recipe.Layers.push_back({TLayerKind::Pillar, {row == top ? 1 : 0}});
        recipe.HighTiles = kPillarTiles;
      }
      layout[kPlaneBBlockMap + cell] = painter.BlockFor(recipe);
    }
  }
}

}  // namespace

TLevelData BuildLevel(const TTheme& theme) {
  TRandom random(theme.Seed);
  const TSpriteSheet sprites(theme);
  // Plane A is composed first, both for the order of the random draws and because plane B reads
  // its platforms.
  const TPlanA planA = ComposePlaneA(theme, sprites, random);
  const TPlanB planB = ComposePlaneB(theme, sprites, planA, random);

  // Both block sets build on this one sheet, so the two planes draw on the same patterns.
  TTileSheet tiles;
  TBlockSet blocksA(tiles);
  TBlockSet blocksB(tiles);
  TCellPainter painterA(blocksA, sprites);
  TCellPainter painterB(blocksB, sprites);

  TLevelData level;
  // Sized before the planes are laid out, since they write into it by index. Cells and definitions
  // that nothing fills stay 0.
  level.Layout.assign(kLayoutBytesUsed, 0);
  LayOutPlaneB(planB, theme, sprites, painterB, level.Layout);
  LayOutPlaneA(planA, sprites, painterA, level.Layout);

  // Read out only now, when both planes are laid out and no more blocks or tiles will be added.
  const auto definitionsA = blocksA.Bytes();
  const auto definitionsB = blocksB.Bytes();
  std::copy(definitionsA.begin(), definitionsA.end(), level.Layout.begin() + kPlaneADefinitions);
  std::copy(definitionsB.begin(), definitionsB.end(), level.Layout.begin() + kPlaneBDefinitions);
  level.Patterns = tiles.Bytes();
  level.Palette = PaletteWords(theme);
  level.PatternCount = tiles.Count();
  level.BlockCountA = blocksA.Count();
  level.BlockCountB = blocksB.Count();
  return level;
}

}  // namespace zarquex::demo
