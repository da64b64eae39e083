/*
 * Turns the level numbers of a run into the JSON text of a Tiled world and hands it to
 * SaveTextFile. The text is built completely in memory first, with an entry for each level whose
 * map was saved.
 */
#include "tiled/world.h"

#include <algorithm>
#include <string>

#include "render/layers.h"
#include "tiled/tiled_map.h"

namespace zarquex {

namespace {

constexpr int kMapPixelsWide = kLevelTileColumns * kTileSize;
constexpr int kMapPixelsHigh = kLevelTileRows * kTileSize;

}  // namespace

std::string TiledWorldText(std::vector<std::uint8_t> levels, const std::vector<std::uint8_t>& saved) {
  std::sort(levels.begin(), levels.end());
  std::string json = "{\n    \"maps\": [";
  bool first = true;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // A skipped level still uses up its index: levels 5, 2 and 3 with only 2 and 5 saved give y 0
    // and y 1024.
    if (std::find(saved.begin(), saved.end(), levels[i]) == saved.end()) continue;
    json += first ? "\n" : ",\n";
    first = false;
    json += "        {\n";
    json += "            \"fileName\": \"" + TiledMapFileName(levels[i]) + "\",\n";
    json += "            \"height\": " + std::to_string(kMapPixelsHigh) + ",\n";
    json += "            \"width\": " + std::to_string(kMapPixelsWide) + ",\n";
    json += "            \"x\": 0,\n";
    json += "            \"y\": " + std::to_string(std::size_t{kMapPixelsHigh} * i) + "\n";
    json += "        }";
  }
  // With no entry written, the array closes on the line that opened it, as an empty list.
  json += first ? "],\n" : "\n    ],\n";
  json += "    \"onlyShowAdjacentMaps\": false,\n    \"type\": \"world\"\n}\n";
  return json;
}

TResult<TSavedPicture> SaveTiledWorld(const std::vector<std::uint8_t>& levels, const std::vector<std::uint8_t>& saved,
                                      const TOutputPlace& place) {
  return SaveTextFile(TiledWorldText(levels, saved), place, std::string(kTiledWorldFileName));
}

}  // namespace zarquex
