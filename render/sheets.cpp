/*
 * Draws sheets of patterns or blocks as one-byte codes, which are palette entry numbers or the
 * reserved grid and label codes, and turns them into labelled, cropped or enlarged views. The
 * drawing functions run the ordinary tile code through CodePalette and narrow the result with
 * ToCodes. LabelCells then changes a sheet in place, CropSheet copies part of one, and ViewRow
 * yields one enlarged row at a time, leaving SheetCodeColour to give each code its colour. Label
 * before cropping if the numbers are to be those of the full sheet, because LabelCells counts from
 * the first cell it is given.
 */
#include "render/sheets.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "platform/byteorder.h"

namespace zarquex {

namespace {

// A palette whose entry e is the number e: a tile drawn through it leaves
// its codes where the map leaves colours, by the map's own drawing code.
TPalette CodePalette() {
  TPalette codes{};
  std::iota(codes.begin(), codes.end(), RgbValue{0});
  return codes;
}

// The narrowing loses nothing, since tiles drawn through CodePalette leave only entry numbers, and
// cells no tile touched are 0.
std::vector<std::uint8_t> ToCodes(const std::vector<RgbValue>& drawn) {
  std::vector<std::uint8_t> codes(drawn.size());
  std::transform(drawn.begin(), drawn.end(), codes.begin(), [](RgbValue e) { return static_cast<std::uint8_t>(e); });
  return codes;
}

// Rows of three pixels, bit 2 the left one.
constexpr std::array<std::array<std::uint8_t, 5>, 16> kFont = {{
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},  // 0 1 2 3
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},  // 4 5 6 7
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},  // 8 9 A B
    {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 7, 4, 7}, {7, 4, 7, 4, 4},  // C D E F
}};

constexpr int kFontWidth = 3;
constexpr int kFontHeight = 5;
// Paper with a pixel of margin round two digits and one between them.
constexpr int kLabelWidth = 2 * kFontWidth + 3;
constexpr int kLabelHeight = kFontHeight + 2;

// Whole cells only; a cell size of 0 gives no cells instead of a division by zero.
int CellsPerRow(const TSheet& sheet) { return sheet.CellSize > 0 ? sheet.Width / sheet.CellSize : 0; }
int CellsPerColumn(const TSheet& sheet) { return sheet.CellSize > 0 ? sheet.Height / sheet.CellSize : 0; }

// Which 1:1 coordinate a shown coordinate takes, or -1 on a grid line.
int SourceOf(int shown, int cellSize, TSheetView view) {
  // With cells of 8, scale 2 and a grid, the pitch is 17. Shown coordinate 16 is the grid line,
  // and 20 is 3 pixels into cell 1, so it takes 8 + 3 / 2 = 9. Cell size and scale must be
  // positive, as the pitch and the scale are divisors.
  const int cellPixels = cellSize * view.Scale;
  const int pitch = cellPixels + (view.Grid ? 1 : 0);
  const int within = shown % pitch;
  if (within >= cellPixels) return -1;
  return shown / pitch * cellSize + within / view.Scale;
}

}  // namespace

// The reserved codes are tested before the palette, so they keep their colours under any palette.
// Other codes past its end give black.
RgbValue SheetCodeColour(std::uint8_t code, const TPalette& palette) {
  switch (code) {
    case kSheetGridLine: return MakeRgb(255, 0, 255);  // no level colour: every component of those is at most 224
    case kSheetLabelInk: return MakeRgb(255, 255, 255);
    case kSheetLabelPaper: return 0;
    default: return code < kPaletteSize ? palette[code] : 0;
  }
}

namespace {

// Every pattern on each palette line a word can name, drawn in the cell
// that `cellOf(line, pattern)` gives as {column, row}.
template <typename CellOf>
TSheet DrawPatternCells(std::span<const std::uint8_t> patterns, int width, int height, CellOf cellOf) {
  // `cellOf` must keep its cells inside width by height, because the drawing position is computed
  // from them without a check.
  TSheet sheet{width, height, kTileSize, {}};
  std::vector<RgbValue> drawn(std::size_t(sheet.Width) * std::size_t(sheet.Height));
  const TPalette codes = CodePalette();
  for (int line = 0; line < kTileSheetLines; ++line) {
    for (int n = 0; n < static_cast<int>(kPatternsUsed); ++n) {
      const auto [column, row] = cellOf(line, n);
      const int x = column * kTileSize;
      const int y = row * kTileSize;
      const TNameWord word{static_cast<std::uint16_t>(n), static_cast<std::uint8_t>(line), false, false};
      DrawTileAt(patterns, word, codes, drawn.data() + std::size_t(y) * std::size_t(sheet.Width) + std::size_t(x),
                 sheet.Width);
    }
  }
  sheet.Codes = ToCodes(drawn);
  return sheet;
}

}  // namespace

TSheet DrawTileSheet(std::span<const std::uint8_t> patterns) {
  // The division drops a remainder, so kPatternsUsed has to be a multiple of kTileSheetColumns for
  // the last patterns to have a row.
  constexpr int rows = static_cast<int>(kPatternsUsed) / kTileSheetColumns;
  return DrawPatternCells(patterns, kTileSheetColumns * kTileSize * kTileSheetLines, rows * kTileSize,
                          [](int line, int n) {
                            return std::pair{line * kTileSheetColumns + n % kTileSheetColumns, n / kTileSheetColumns};
                          });
}

TSheet DrawTileset(std::span<const std::uint8_t> patterns) {
  constexpr int side = kTilesetColumns * kTileSize;
  return DrawPatternCells(patterns, side, kTilesetTiles / kTilesetColumns * kTileSize, [](int line, int n) {
    // TilesetTile alone decides the numbering; here its number is only laid out row by row.
    const int tile = TilesetTile(line, n);
    return std::pair{tile % kTilesetColumns, tile / kTilesetColumns};
  });
}

TSheet DrawBlockSheet(std::span<const std::uint8_t> layout, std::span<const std::uint8_t> patterns, TPlane plane) {
  constexpr int blocks = 256;
  TSheet sheet{kBlockSheetColumns * kBlockSize, blocks / kBlockSheetColumns * kBlockSize, kBlockSize, {}};
  std::vector<RgbValue> drawn(std::size_t(sheet.Width) * std::size_t(sheet.Height));
  const TPalette codes = CodePalette();
  // Each plane has its own block definitions, at its own offset in the layout.
  const std::size_t definitions = plane == TPlane::A ? kPlaneADefinitions : kPlaneBDefinitions;
  for (int b = 0; b < blocks; ++b) {
    const int left = b % kBlockSheetColumns * kBlockSize;
    const int top = b / kBlockSheetColumns * kBlockSize;
    for (int w = 0; w < kBlockTiles * kBlockTiles; ++w) {
      // Words are two bytes and run row by row within a block, so word 5 of block 3 lies 3 *
      // kBlockDefinitionBytes + 10 bytes into the definitions. The mask drops the priority bit,
      // which has no part in a sheet.
      const std::uint16_t word =
          ReadBE16(layout, definitions + kBlockDefinitionBytes * std::size_t(b) + 2 * std::size_t(w)) & kNameWordMask;
      const int x = left + w % kBlockTiles * kTileSize;
      const int y = top + w / kBlockTiles * kTileSize;
      DrawTileAt(patterns, DecodeNameWord(word), codes,
                 drawn.data() + std::size_t(y) * std::size_t(sheet.Width) + std::size_t(x), sheet.Width);
    }
  }
  sheet.Codes = ToCodes(drawn);
  return sheet;
}

// Positions outside the glyph are valid and give false, which LabelCells relies on for its
// margins. Row 1 of digit 1 is 6, binary 110, so x = 0 and 1 are ink and x = 2 is not.
bool FontPixel(int digit, int x, int y) {
  if (digit < 0 || digit > 15 || x < 0 || x >= kFontWidth || y < 0 || y >= kFontHeight) return false;
  return ((kFont[std::size_t(digit)][std::size_t(y)] >> (kFontWidth - 1 - x)) & 1) != 0;
}

// Writes each cell's number in hexadecimal over the art in its top left corner. Only the low eight
// bits show: cell 26 reads 1A, and cell 256 reads 00 again.
void LabelCells(TSheet& sheet) {
  if (sheet.CellSize < kLabelWidth || sheet.CellSize < kLabelHeight) return;  // no room for a number
  const int columns = CellsPerRow(sheet);
  const int cells = columns * CellsPerColumn(sheet);
  for (int n = 0; n < cells; ++n) {
    const int left = n % columns * sheet.CellSize;
    const int top = n / columns * sheet.CellSize;
    const int digits[2] = {(n >> 4) & 15, n & 15};
    for (int y = 0; y < kLabelHeight; ++y) {
      for (int x = 0; x < kLabelWidth; ++x) {
        // Columns 0 to 3 belong to the first digit and 4 to 8 to the second. Columns 0, 4 and 8
        // give an fx of -1, -1 and 3, outside the glyph, so they come out as paper.
        const int digit = x < 1 + kFontWidth ? 0 : 1;
        const int fx = x - 1 - digit * (kFontWidth + 1);
        const bool ink = FontPixel(digits[digit], fx, y - 1);
        sheet.Codes[std::size_t(top + y) * std::size_t(sheet.Width) + std::size_t(left + x)] =
            ink ? kSheetLabelInk : kSheetLabelPaper;
      }
    }
  }
}

TSheet CropSheet(const TSheet& sheet, int column, int row, int columns, int rows) {
  // The start is clamped first so that the limits for the counts below cannot be negative. In a
  // sheet 10 cells wide, asking for 5 columns from column 8 gives 2; a start past the edge gives
  // an empty crop.
  column = std::clamp(column, 0, CellsPerRow(sheet));
  row = std::clamp(row, 0, CellsPerColumn(sheet));
  columns = std::clamp(columns, 0, CellsPerRow(sheet) - column);
  rows = std::clamp(rows, 0, CellsPerColumn(sheet) - row);
  TSheet crop{columns * sheet.CellSize, rows * sheet.CellSize, sheet.CellSize, {}};
  crop.Codes.reserve(std::size_t(crop.Width) * std::size_t(crop.Height));
  for (int y = 0; y < crop.Height; ++y) {
    const auto first = sheet.Codes.begin() +
                       static_cast<std::ptrdiff_t>(std::size_t(row * sheet.CellSize + y) * std::size_t(sheet.Width) +
                                                   std::size_t(column * sheet.CellSize));
    crop.Codes.insert(crop.Codes.end(), first, first + crop.Width);
  }
  return crop;
}

int ViewWidth(const TSheet& sheet, TSheetView view) {
  const int columns = CellsPerRow(sheet);
  // Grid lines lie only between cells, so three cells of 8 at scale 2 take 48 + 2 = 50 pixels.
  // SourceOf must keep the same spacing.
  return sheet.Width * view.Scale + (view.Grid && columns > 0 ? columns - 1 : 0);
}

int ViewHeight(const TSheet& sheet, TSheetView view) {
  const int rows = CellsPerColumn(sheet);
  return sheet.Height * view.Scale + (view.Grid && rows > 0 ? rows - 1 : 0);
}

void ViewRow(const TSheet& sheet, TSheetView view, int y, std::span<std::uint8_t> out) {
  // A short `out` cuts the row off at the right; in a longer one the codes past the view's width
  // are left alone.
  const int width = std::min(ViewWidth(sheet, view), static_cast<int>(out.size()));
  const int sourceY = SourceOf(y, sheet.CellSize, view);
  // A row on a grid line, or below the sheet, is grid colour throughout.
  if (sourceY < 0 || sourceY >= sheet.Height) {
    std::fill_n(out.begin(), width, kSheetGridLine);
    return;
  }
  const std::uint8_t* row = sheet.Codes.data() + std::size_t(sourceY) * std::size_t(sheet.Width);
  for (int x = 0; x < width; ++x) {
    const int sourceX = SourceOf(x, sheet.CellSize, view);
    out[std::size_t(x)] = sourceX < 0 ? kSheetGridLine : row[sourceX];
  }
}

}  // namespace zarquex
