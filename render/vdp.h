// The video formats of the Mega Drive's display processor as the level data
// uses them: 9-bit colour words, 4-bit 8x8 tile patterns and name-table words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "format/layout.h"
#include "platform/types.h"

namespace zarquex {

// Colour word: red in bits 1-3, green in bits 5-7, blue in bits 9-11; every
// other bit is ignored. Each component becomes 32 times its level, so the
// brightest is 224, not 255.
constexpr RgbValue ColourToRgb(std::uint16_t colourWord) {
  const RgbValue w = colourWord;
  const RgbValue red = (w & 0x000Eu) << 4;
  const RgbValue green = ((w >> 4) & 0x000Eu) << 4;
  const RgbValue blue = ((w >> 8) & 0x000Eu) << 4;
  return red | (green << 8) | (blue << 16);
}

// Whether the console can show `colour`: each component 32 times a level
// from 0 to 7, as ColourToRgb makes it.
constexpr bool IsConsoleColour(RgbValue colour) {
  for (const RgbValue component : {colour & 0xFFu, (colour >> 8) & 0xFFu, (colour >> 16) & 0xFFu}) {
    if (component % 32 != 0 || component > 224) return false;
  }
  return (colour >> 24) == 0;
}

// The colour the console can show that lies nearest `colour`: each
// component to the nearest multiple of 32, 224 at most (16 goes up to 32).
constexpr RgbValue NearestConsoleColour(RgbValue colour) {
  RgbValue nearest = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const RgbValue level = (((colour >> shift) & 0xFFu) + 16) / 32;
    nearest |= (level > 7 ? 7 : level) * 32 << shift;
  }
  return nearest;
}

// The colour word that ColourToRgb turns into `colour` (a console colour,
// see IsConsoleColour), with every bit it ignores 0: the other way round.
constexpr std::uint16_t RgbToColourWord(RgbValue colour) {
  const RgbValue red = (colour & 0xFFu) >> 4;
  const RgbValue green = ((colour >> 8) & 0xFFu) >> 4;
  const RgbValue blue = ((colour >> 16) & 0xFFu) >> 4;
  return static_cast<std::uint16_t>((red & 0xEu) | (green & 0xEu) << 4 | (blue & 0xEu) << 8);
}

// Four palette lines of 16 colours; line l, colour index c is entry 16*l + c.
constexpr int kPaletteSize = 64;
using TPalette = std::array<RgbValue, kPaletteSize>;

// 64 big-endian colour words; bytes past the end of paletteBytes read as 0,
// so a palette cut short ends in black.
TPalette ConvertPalette(std::span<const std::uint8_t> paletteBytes);

// Tile patterns: 32 bytes each, four bytes per pixel row, the high nibble of
// a byte the left pixel of the pair.
constexpr int kTileSize = 8;
static_assert(kPatternBytes * 2 == kTileSize * kTileSize, "two 4-bit pixels a byte");

// The console's two layers of each plane, chosen by bit 15 of a name-table
// word. The single planes draw both alike.
enum class TPriority : std::uint8_t { Low, High };
constexpr std::uint16_t kPriorityBit = 0x8000;

// Name-table word: pattern in bits 0-10, horizontal flip bit 11, vertical
// flip bit 12, palette line bits 13-14, priority bit 15 (which only the
// console's layers heed).
struct TNameWord {
  std::uint16_t patternNumber;
  std::uint8_t paletteLine;
  bool horizontalFlip;
  bool verticalFlip;
  TPriority priority = TPriority::Low;
};
constexpr TNameWord DecodeNameWord(std::uint16_t word) {
  return TNameWord{static_cast<std::uint16_t>(word & 0x07FFu), static_cast<std::uint8_t>((word >> 13) & 3u),
                   (word & 0x0800u) != 0, (word & 0x1000u) != 0,
                   (word & kPriorityBit) != 0 ? TPriority::High : TPriority::Low};
}

// The level data only ever places patterns 0-511 on palette lines 0 and 1:
// every word taken from a layout is masked with this before it is drawn.
constexpr std::uint16_t kNameWordMask = 0x39FF;

// A square of 512 x 512 colours, row after row: cell (x, y) is element
// 512*y + x. A strip is drawn into one.
constexpr int kPlaneSide = 512;
constexpr std::size_t kPlaneCells = std::size_t{kPlaneSide} * kPlaneSide;
using TPlaneCells = std::span<RgbValue, kPlaneCells>;

// Draws pattern patternNumber with its left column at tx and top row at ty.
// All 64 cells are written, colour index 0 included: transparency is decided
// later from the colour value. Pattern bytes past the end of `patterns` read
// as 0; only bits 0-1 of paletteLine count; cells that fall outside the
// 512 x 512 square are skipped.
void DrawTile(std::span<const std::uint8_t> patterns, std::uint16_t patternNumber, std::uint8_t paletteLine,
              bool horizontalFlip, bool verticalFlip, const TPalette& palette, TPlaneCells cells, int tx,
              int ty);

// The tile of a name-table word drawn with its top left cell at `topLeft`
// and each row of cells `stride` after the one above, into any picture
// that holds the whole tile there: a strip, or a strip's columns of a band
// of the map. All 64 cells are written; pattern bytes past the end of
// `patterns` read as 0.
void DrawTileAt(std::span<const std::uint8_t> patterns, TNameWord word, const TPalette& palette, RgbValue* topLeft,
                std::ptrdiff_t stride);

}  // namespace zarquex
