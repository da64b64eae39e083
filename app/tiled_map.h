// A level handed to the Tiled map editor: a map of its cells rather than a
// picture of them (Level_07.tmx), its tileset picture beside it
// (Level_07_Tileset.png) and, for a run of several levels, a world that
// lays their maps out one below the other (Levels.world).
//
// The map is 2048 x 64 cells of 8 x 8 pixels in four tile layers, from the
// back: PlaneB_Low, PlaneA_Low, PlaneB_High, PlaneA_High. Each cell of a
// plane goes to the layer of its priority bit, with the tile of its pattern
// and palette line and Tiled's flip flags for its flips; the layer pictures
// (--priority) and the composite show the same. A hidden object layer,
// Blocks, marks each plane's 32 x 32 blocks with their numbers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/map_job.h"
#include "app/output_place.h"
#include "platform/result.h"
#include "rom/resources.h"

namespace zarquex {

// "Level_07.tmx" and "Level_07_Tileset.png".
std::string TiledMapFileName(std::uint8_t level);
std::string TilesetFileName(std::uint8_t level);
inline constexpr std::string_view kTiledWorldFileName = "Levels.world";

// Tiled's flip flags in a cell's tile number.
constexpr std::uint32_t kTiledFlipHorizontally = 0x80000000u;
constexpr std::uint32_t kTiledFlipVertically = 0x40000000u;

// The cell of a layer word (masked as the layer pictures mask it): tile
// 1 + 512 * line + pattern (the tileset's tile plus the map's first tile
// number, 1) with the flip flags. The priority bit only chooses the layer.
std::uint32_t TiledCell(std::uint16_t layerWord);

// Text for XML content and attribute values: the markup characters and
// line ends as references, and anything XML cannot carry (control
// characters, bytes that are no UTF-8) as U+FFFD.
std::string XmlText(std::string_view text);

// RFC 4648 base64, with padding.
std::string Base64(std::span<const std::uint8_t> bytes);

// The whole .tmx document of a level. `romName` names the ROM file in the
// map's properties.
std::string TiledMapText(const TLevelData& level, std::uint8_t levelNumber, std::string_view romName);

// The .world document of a run of `levels`: taken in ascending order, the
// map of the i-th at x 0, y 512 * i, for those among `saved` (a level whose
// map failed leaves its place empty).
std::string TiledWorldText(std::vector<std::uint8_t> levels, const std::vector<std::uint8_t>& saved);

// Saves the tileset picture (in the job's format) and then the map in
// `place`, each whole or not at all; the map goes where its tileset went.
// A note on where they went goes to standard error. A failure's cause is
// the one line for standard error. The standard library's exceptions pass
// through.
TResult<void> SaveTiledMap(const TLevelData& level, std::uint8_t levelNumber, const std::string& romPath,
                           const TOutputPlace& place, const TMapJob& job);

// Saves the world of TiledWorldText in `place`, whole or not at all; as
// SaveTiledMap, a note goes to standard error.
TResult<void> SaveTiledWorld(const std::vector<std::uint8_t>& levels, const std::vector<std::uint8_t>& saved,
                             const TOutputPlace& place);

// For a single map run: reads the level and saves its Tiled map. Returns
// the exit status, 0 when saved, else 1 (the failure said on standard
// error).
int WriteLevelTiledMap(const TMapArguments& map, const TOutputPlace& place, const TMapJob& job);

}  // namespace zarquex
