// A level handed to the Tiled map editor: a map of its cells rather than a
// picture of them (Level_07.tmx) and its tileset picture beside it
// (Level_07_Tileset.png). tiled/world.h lays the maps of a run out one
// below the other.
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

#include "output/picture_job.h"
#include "output/saved_file.h"
#include "platform/result.h"
#include "rom/resources.h"

namespace zarquex {

// "Level_07.tmx" and "Level_07_Tileset.png".
std::string TiledMapFileName(std::uint8_t level);
std::string TilesetFileName(std::uint8_t level);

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

// The two files of a level's Tiled map, saved.
struct TSavedTiledMap {
  TSavedPicture Tileset;
  TSavedPicture Map;
};

// Saves the tileset picture (in the job's format) and then the map in
// `place`, each whole or not at all; the map goes where its tileset went.
// A failure's cause is the one line for standard error. The standard
// library's exceptions pass through.
TResult<TSavedTiledMap> SaveTiledMap(const TLevelData& level, std::uint8_t levelNumber, const std::string& romPath,
                                     const TOutputPlace& place, const TPictureJob& job);

}  // namespace zarquex
