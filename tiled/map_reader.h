// An edited level map read back: a Level_NN.tmx as --tiled writes it or as
// Tiled saves it again, in any of Tiled's layer formats (CSV, base64 bare
// or with zlib, gzip or zstd, or the older XML of one element per cell),
// the same map saved by Tiled as JSON (.tmj, .json), or a .world that names
// several maps.
//
// The map must be the level's: 2048 x 64 cells of 8 x 8 pixels, a `level`
// property, and the tile layers PlaneB_Low, PlaneA_Low, PlaneB_High and
// PlaneA_High in any order. The hidden object layer Blocks, which only
// shows the block numbers, is left out without a word; any other layer the
// user added is left out with a note. The level's tileset is the map's
// first (embedded or an external .tsx/.tsj), whose picture the art import
// reads.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/layout.h"
#include "platform/result.h"
#include "tiled/map_findings.h"

namespace zarquex {

// The map's size in cells, and a cell's size in pixels.
constexpr int kTiledMapColumns = kLevelBlockColumns * kBlockTiles;  // 2048
constexpr int kTiledMapRows = kPlaneABlockRows * kBlockTiles;        // 64
constexpr int kTiledTileSize = 8;
constexpr std::size_t kTiledMapCells = std::size_t{kTiledMapColumns} * kTiledMapRows;

// The level's tileset: each pattern with palette line 0, then each with
// line 1.
constexpr std::uint32_t kLevelTilesetTiles = 2 * kPatternsUsed;

// The tile layers, in the order --tiled writes them (back to front).
enum class TTiledLayer { PlaneBLow, PlaneALow, PlaneBHigh, PlaneAHigh };
inline constexpr std::array<std::string_view, 4> kTiledLayerNames = {"PlaneB_Low", "PlaneA_Low", "PlaneB_High",
                                                                     "PlaneA_High"};
inline constexpr std::string_view kBlocksLayerName = "Blocks";

// Tiled's flags in the top bits of a cell's tile number; the rest is the
// global tile id (0 for no tile).
constexpr std::uint32_t kTiledFlippedHorizontally = 0x80000000u;
constexpr std::uint32_t kTiledFlippedVertically = 0x40000000u;
constexpr std::uint32_t kTiledFlippedDiagonally = 0x20000000u;
constexpr std::uint32_t kTiledRotatedHexagonal120 = 0x10000000u;
constexpr std::uint32_t kTiledFlagBits = 0xF0000000u;

struct TTiledTileset {
  std::string Name;
  std::uint32_t FirstGid = 0;
  // As stated, or the tiles the picture holds when no count is given (or
  // 0, as Tiled saves it when it could not load the picture); 0 when
  // neither tells.
  std::uint32_t TileCount = 0;
  // The external tileset file as the map names it resolved against the
  // map's folder, or "" for a tileset embedded in the map.
  std::string SourcePath;
  // The tileset's picture, resolved against the folder of the file that
  // names it, or "" when it has none (a collection of single images).
  std::string ImagePath;
};

struct TTiledMap {
  std::string Path;
  std::uint8_t Level = 0;
  TTiledTileset Tileset;
  // Each layer's kTiledMapCells tile numbers with their flags, row after
  // row: the cell of column u and row v at kTiledMapColumns * v + u.
  std::array<std::vector<std::uint32_t>, kTiledLayerNames.size()> Layers;
};

// The whole of a file, or the system's words for why not. Maps and the
// files they name are read through one of these, so that the reader can be
// tried without files.
using TMapFileLoader = std::function<TResult<std::vector<std::uint8_t>>(const std::string& path)>;

// Reads files from disk, up to kMaxMapFileBytes each.
TResult<std::vector<std::uint8_t>> LoadMapFile(const std::string& path);
inline constexpr std::uint64_t kMaxMapFileBytes = 64u << 20;

// The maps of `path`: the map it holds, or every map a world names (each
// path resolved against the world's folder). What is wrong with a file
// goes to `findings`; a map with any refusal is left out of the result.
// Only maps without refusals come back, in the order the world names them.
std::vector<TTiledMap> ReadTiledMaps(const std::string& path, TMapFindings& findings,
                                     const TMapFileLoader& load = LoadMapFile);

// One map from the bytes of its file (TMX or JSON); `path` names it in the
// findings and is where the files it names are looked for.
std::optional<TTiledMap> ParseTiledMap(std::span<const std::uint8_t> bytes, const std::string& path,
                                       TMapFindings& findings, const TMapFileLoader& load = LoadMapFile);

// `name` as seen from the file `from`: itself when absolute, else in the
// folder of `from`.
std::string PathBeside(const std::string& from, std::string_view name);

}  // namespace zarquex
