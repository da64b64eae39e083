// Small level maps for the reader's tests, written as Tiled writes them:
// the level's size and layers, most cells empty, in the layer format asked
// for, as TMX or JSON; and a loader that serves them from memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace zarquex::testsupport {

// The layer data forms a map can hold.
enum class TLayerForm { Csv, Base64, Zlib, Gzip, Zstd, XmlTiles };

struct TMapFixture {
  std::optional<std::string> Level = "7";  // the level property's value, as TMX text
  unsigned Width = 2048, Height = 64, TileWidth = 8, TileHeight = 8;
  bool Infinite = false;
  // The tileset element(s) of the TMX, or the JSON tilesets array.
  std::string TmxTilesets =
      "<tileset firstgid=\"1\" name=\"Level_07\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"1024\" columns=\"32\">"
      "<image source=\"Level_07_Tileset.png\" width=\"256\" height=\"256\"/></tileset>";
  std::string JsonTilesets =
      "[{\"firstgid\":1,\"name\":\"Level_07\",\"tilewidth\":8,\"tileheight\":8,\"tilecount\":1024,\"columns\":32,"
      "\"image\":\"Level_07_Tileset.png\",\"imagewidth\":256,\"imageheight\":256}]";
  // Tile layers in the map's order, each with its cells (empty: none).
  std::vector<std::string> Layers = {"PlaneB_Low", "PlaneA_Low", "PlaneB_High", "PlaneA_High"};
  std::map<std::string, std::vector<std::uint32_t>> Cells;
  // More layers after the tile layers, as TMX elements or JSON objects.
  std::string TmxExtra = "<objectgroup id=\"5\" name=\"Blocks\" visible=\"0\"/>";
  std::string JsonExtra = "{\"type\":\"objectgroup\",\"name\":\"Blocks\",\"objects\":[]}";
  TLayerForm Form = TLayerForm::Zlib;
  // More attributes of the first layer: as TMX, as JSON.
  std::pair<std::string, std::string> LayerAttributes;

  // Puts `value` at a cell of `layer`.
  void Set(const std::string& layer, int column, int row, std::uint32_t value);
};

std::string Tmx(const TMapFixture& map);
std::string Tmj(const TMapFixture& map);

// The layer data of `cells` in `form` (XmlTiles: the <tile> elements).
std::string LayerData(std::span<const std::uint32_t> cells, TLayerForm form);
std::string Base64Text(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> Packed(std::span<const std::uint8_t> bytes, TLayerForm form);  // zlib, gzip or zstd

// Files served from memory: a missing one fails as a missing file does.
class TMemoryFiles {
 public:
  void Add(const std::string& path, const std::string& text) { files_[path] = text; }
  TResult<std::vector<std::uint8_t>> Load(const std::string& path) const;

 private:
  std::map<std::string, std::string> files_;
};

}  // namespace zarquex::testsupport
