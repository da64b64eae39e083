// The planes as the console shows them. Colour index 0 of a tile, in any
// palette line, is transparent and every other index opaque, black
// included; the priority bit of a name-table word puts its tile in the low
// or the high layer, and the layers are drawn back to front: B low, A low,
// B high, A high.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/types.h"
#include "render/strip.h"
#include "render/vdp.h"

namespace zarquex {

// The single planes' mask with the priority bit kept: the line, pattern and
// flips drawn are the single planes', the layer is the word's own.
constexpr std::uint16_t kLayerWordMask = kNameWordMask | kPriorityBit;

// Colours that carry their alpha in bits 24-31 (0 transparent, 255 opaque),
// so that an opaque black differs from a transparent cell: kTransparent, or
// a colour with kOpaque set.
constexpr RgbValue kOpaque = 0xFF000000u;
constexpr RgbValue kTransparent = 0;

// The level palette as the console shows it: entry 0 of each line
// transparent, every other entry its colour made opaque.
TPalette ConsolePalette(const TPalette& palette);

// The tile of `word` over what `topLeft` already holds (each row of cells
// `stride` after the one above): cells of colour index 0 are left as they
// are, every other cell takes palette entry 16 * line + index. Pattern
// bytes past the end of `patterns` read as 0, so they leave their cells.
void DrawTileOverAt(std::span<const std::uint8_t> patterns, TNameWord word, const TPalette& palette,
                    RgbValue* topLeft, std::ptrdiff_t stride);

// The strip's name table with the priority bits kept (masked with
// kLayerWordMask), for DrawLayers.
std::vector<std::uint8_t> BuildLayerNameTable(std::span<const std::uint8_t> layout, std::uint16_t strip,
                                              TPlane plane);

// Every word of a plane across the whole level, as the layer pictures take
// them (masked with kLayerWordMask): 2048 x 64 words, row after row, the
// word of tile column u and tile row v at 2048 * v + u. Plane B's rows
// 32-63 are 0, as on its pictures.
constexpr int kLevelTileColumns = kStripCount * kNameTableSide;
constexpr int kLevelTileRows = kNameTableSide;
std::vector<std::uint16_t> LevelLayerWords(std::span<const std::uint8_t> layout, TPlane plane);

// A band of tile rows [firstTileRow, endTileRow) of a strip as the console
// shows it, from the name tables of its planes given back to front (B, then
// A): at each tile position the tiles of priority `only` (of both
// priorities when there is none) are drawn low before high, and within a
// priority in the order given, each over the ones before with index 0
// transparent. `palette` is a ConsolePalette. Every cell of the band is
// written: kTransparent where no tile drawn has a colour index other than
// 0. `out` starts at the band's top left cell, each pixel row `stride`
// cells after the one above; false, with nothing drawn, when it does not
// reach the last cell of the band. A word past the end of a short table is
// no tile.
[[nodiscard]] bool DrawLayers(std::span<const std::uint8_t> patterns, const TPalette& palette,
                std::span<const std::span<const std::uint8_t>> nameTables, std::optional<TPriority> only,
                std::span<RgbValue> out, std::ptrdiff_t stride, int firstTileRow, int endTileRow);

// The colours DrawLayers draws for one plane's name table and priority,
// found without drawing: for each palette line the colour indices 1-15 of
// the patterns placed on it in that layer; Black says that some cell is
// transparent (index 0 drawn, a tile of the other layer, a short table).
TColoursUsed LayerColoursUsed(std::span<const std::uint8_t> patterns, std::span<const std::uint8_t> nameTable,
                              std::optional<TPriority> only);

}  // namespace zarquex
