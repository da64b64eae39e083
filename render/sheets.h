// A level's building material drawn as sheets: its 512 tile patterns, and
// the 256 block definitions of a plane, each as the map draws it. A sheet
// holds codes rather than colours, since it follows the console's rule that
// colour index 0 of a tile is transparent while every other index, black
// included, is opaque: a code is a palette entry (16 * line + colour index)
// or one of the marks that label a sheet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.h"
#include "render/strip.h"
#include "render/vdp.h"

namespace zarquex {

constexpr std::uint8_t kSheetGridLine = kPaletteSize;         // the line between blocks
constexpr std::uint8_t kSheetLabelInk = kPaletteSize + 1;     // a block number's digits
constexpr std::uint8_t kSheetLabelPaper = kPaletteSize + 2;   // behind them
constexpr int kSheetCodes = kPaletteSize + 3;

// Colour index 0 of every palette line is transparent; marks are opaque.
constexpr bool SheetCodeOpaque(std::uint8_t code) { return code >= kPaletteSize || code % 16 != 0; }
// The colour of a code: a palette entry's, or a mark's own.
RgbValue SheetCodeColour(std::uint8_t code, const TPalette& palette);

// A sheet at 1:1, cells of CellSize x CellSize pixels (a tile or a block)
// laid out in rows.
struct TSheet {
  int Width = 0;
  int Height = 0;
  int CellSize = 0;
  std::vector<std::uint8_t> Codes;  // row after row
  std::uint8_t At(int x, int y) const { return Codes[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
};

constexpr int kTileSheetColumns = 32;
constexpr int kTileSheetLines = 2;  // the palette lines a level's words can name
// The 512 patterns, 32 a row (pattern n at column n mod 32, row n div 32),
// drawn with palette line 0 and, to the right of that, with line 1: 512 x
// 128. Pattern bytes past the end of `patterns` read as 0.
TSheet DrawTileSheet(std::span<const std::uint8_t> patterns);

// Each pattern with each palette line the level's words can name, one
// cell per tile: pattern n on line l is tile 512 * l + n, at column
// tile mod 32 and row tile div 32 (256 x 256). Pattern bytes past the end
// of `patterns` read as 0.
constexpr int kTilesetColumns = 32;
constexpr int kTilesetTiles = kTileSheetLines * static_cast<int>(kPatternsUsed);
constexpr int TilesetTile(int paletteLine, int pattern) { return paletteLine * static_cast<int>(kPatternsUsed) + pattern; }
TSheet DrawTileset(std::span<const std::uint8_t> patterns);

constexpr int kBlockSheetColumns = 16;
constexpr int kBlockSize = kBlockTiles * kTileSize;  // 32
// The 256 block definitions of `plane`, 16 a row (block b at column b mod
// 16, row b div 16), each drawn as the map draws it: its 16 words masked
// as the layout's words are, with their own flips and lines. 512 x 512.
// Layout bytes past the end of `layout` read as 0.
TSheet DrawBlockSheet(std::span<const std::uint8_t> layout, std::span<const std::uint8_t> patterns, TPlane plane);

// Writes each cell's number in hexadecimal, two digits of a 3 x 5 pixel
// font on opaque paper, at the cell's top left corner.
void LabelCells(TSheet& sheet);
// The font's pixel (x, y), 0 <= x < 3, 0 <= y < 5, of hexadecimal digit
// `digit` (0-15).
bool FontPixel(int digit, int x, int y);

// The cells of columns [column, column + columns) and rows [row, row +
// rows) of `sheet`, as a sheet of their own (cut to the sheet's cells).
TSheet CropSheet(const TSheet& sheet, int column, int row, int columns, int rows);

// How a sheet is shown: each pixel Scale x Scale (nearest neighbour) and,
// with Grid, a one-pixel line between cells, which adds pixels rather than
// covering the cells'.
struct TSheetView {
  int Scale = 1;
  bool Grid = false;
};
int ViewWidth(const TSheet& sheet, TSheetView view);
int ViewHeight(const TSheet& sheet, TSheetView view);
// Row y of the shown sheet, ViewWidth codes.
void ViewRow(const TSheet& sheet, TSheetView view, int y, std::span<std::uint8_t> out);

}  // namespace zarquex
