// Tile and block sheets against patterns and blocks known by construction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render/sheets.h"

namespace zarquex {
namespace {

// Colour index of pixel (c, r) of pattern n: every pattern differs from its
// neighbours and from its own mirror images, so a wrong place, flip or
// nibble order shows.
int PatternIndex(int n, int c, int r) { return (c + 8 * r + 3 * n) % 16; }

// Packs two pixels to a byte, the left one in the high nibble, so a pattern takes 32 bytes.
// PatternIndex stays within 0 to 15, so neither nibble spills into the other.
std::vector<std::uint8_t> Patterns(int count) {
  std::vector<std::uint8_t> bytes;
  for (int n = 0; n < count; ++n)
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 4; ++k)
        bytes.push_back(static_cast<std::uint8_t>(PatternIndex(n, 2 * k, r) << 4 | PatternIndex(n, 2 * k + 1, r)));
  return bytes;
}

// Reads past the end as 0, the value the tests expect for whatever a cut resource lacks.
std::uint8_t ByteOr0(const std::vector<std::uint8_t>& bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

TEST(TileSheet, PatternNAtColumnNMod32RowNDiv32OnLinesZeroAndOne) {
  // The last twelve patterns lie past the end of the resource: all index 0.
  const int present = 500;
  // Only 500 patterns are handed over, yet the sheet keeps its full size: two halves 256 pixels
  // wide, one for each palette line.
  const TSheet sheet = DrawTileSheet(Patterns(present));
  ASSERT_EQ(sheet.Width, 512);
  ASSERT_EQ(sheet.Height, 128);
  for (int line = 0; line < 2; ++line) {
    for (int n = 0; n < 512; ++n) {
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          const int x = 256 * line + 8 * (n % 32) + c, y = 8 * (n / 32) + r;
          const int index = n < present ? PatternIndex(n, c, r) : 0;
          ASSERT_EQ(sheet.At(x, y), 16 * line + index) << "pattern " << n << " line " << line << " pixel " << c << "," << r;
        }
      }
    }
  }
}

// Block definitions whose words vary every field: flips, both palette
// lines, and the bits the map masks off (9, 10 of the pattern, 14, 15).
std::vector<std::uint8_t> Layout(std::size_t bytes) {
  // Built at full size and cut only at the end, so a short layout holds the same bytes as the
  // whole one up to its cut.
  std::vector<std::uint8_t> layout(0x7000, 0);
  for (int plane = 0; plane < 2; ++plane) {
    for (int b = 0; b < 256; ++b) {
      for (int w = 0; w < 16; ++w) {
        // The shift by 7 gives the two planes different words at the same place, so reading the
        // wrong plane's definitions shows.
        const int k = b * 16 + w + plane * 7;
        const auto word = static_cast<std::uint16_t>((k * 37) % 2048 | (k % 2) << 11 | (k % 3 == 0) << 12 |
                                                     (k % 4) << 13 | (k % 5 == 0) << 15);
        // Each block takes 32 bytes, 16 words with the high byte first, and plane B's definitions
        // start at 0x2000.
        const std::size_t at = std::size_t(plane) * 0x2000 + 32 * std::size_t(b) + 2 * std::size_t(w);
        layout[at] = static_cast<std::uint8_t>(word >> 8);
        layout[at + 1] = static_cast<std::uint8_t>(word);
      }
    }
  }
  layout.resize(bytes);
  return layout;
}

// Works out each pixel from the layout bytes and PatternIndex, without the drawing code. It
// returns void because ASSERT_EQ needs that; a failed size check leaves this function before any
// pixel is read.
void ExpectBlocks(const std::vector<std::uint8_t>& layout, const std::vector<std::uint8_t>& patterns, TPlane plane) {
  const TSheet sheet = DrawBlockSheet(layout, patterns, plane);
  ASSERT_EQ(sheet.Width, 512);
  ASSERT_EQ(sheet.Height, 512);
  const std::size_t definitions = plane == TPlane::A ? 0 : 0x2000;
  int wrong = 0;
  for (int b = 0; b < 256; ++b) {
    for (int w = 0; w < 16; ++w) {
      const std::size_t at = definitions + 32 * std::size_t(b) + 2 * std::size_t(w);
      const int word = (ByteOr0(layout, at) << 8 | ByteOr0(layout, at + 1)) & 0x39FF;
      const int pattern = word & 0x7FF, line = word >> 13 & 3;
      const bool hflip = word & 0x800, vflip = word & 0x1000;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          // c and r count pixels of the unflipped pattern, so a flip mirrors the place on the
          // sheet instead of the index looked up. In block 17, word 5 with a horizontal flip puts
          // c = 0 at x = 32 + 8 + 7 = 47.
          const int x = 32 * (b % 16) + 8 * (w % 4) + (hflip ? 7 - c : c);
          const int y = 32 * (b / 16) + 8 * (w / 4) + (vflip ? 7 - r : r);
          const int want = 16 * line + PatternIndex(pattern, c, r);
          // Only the first four mismatches are reported, since a wrong drawing could otherwise
          // print up to 262144 of them.
          if (sheet.At(x, y) != want && ++wrong < 5) {
            ADD_FAILURE() << "block " << b << " word " << w << " pixel " << c << "," << r << ": " << int(sheet.At(x, y))
                          << ", want " << want;
          }
        }
      }
    }
  }
}

TEST(BlockSheet, BlockBAtColumnBMod16RowBDiv16DrawnAsTheMapDrawsIt) {
  // A masked word names at most pattern 511, so with 512 patterns no block reaches past their end.
  const std::vector<std::uint8_t> patterns = Patterns(512);
  ExpectBlocks(Layout(0x7000), patterns, TPlane::A);
  ExpectBlocks(Layout(0x7000), patterns, TPlane::B);
  // Cut inside block 3 of plane B, in the middle of a word: what is
  // missing reads as 0 (pattern 0 on line 0).
  ExpectBlocks(Layout(0x2000 + 32 * 3 + 5), patterns, TPlane::B);
}

// A sheet of two by two cells, cell n of codes cellCodes[n] and, where
// `checkered`, cellCodes[n] + 1 in a checkerboard.
TSheet SmallSheet(int cellSize, const std::vector<std::uint8_t>& cellCodes, bool checkered) {
  TSheet sheet{2 * cellSize, 2 * cellSize, cellSize, {}};
  // Codes are pushed row by row, left to right. The division by cellSize comes before the
  // doubling, so with cells of 10 the pixel (3, 14) gives 1 * 2 + 0, cell 2.
  for (int y = 0; y < sheet.Height; ++y)
    for (int x = 0; x < sheet.Width; ++x)
      sheet.Codes.push_back(static_cast<std::uint8_t>(cellCodes[std::size_t(y / cellSize * 2 + x / cellSize)] +
                                                      (checkered ? (x + y) % 2 : 0)));
  return sheet;
}

// Turns a view into one string per row, so that a failed comparison prints a readable picture.
// Codes 0 to 25 become letters, and '?' marks a code with no character of its own.
std::vector<std::string> Shown(const TSheet& sheet, TSheetView view) {
  std::vector<std::string> rows;
  // One buffer, sized to the view's width, serves all rows, as ViewRow fills it anew each time.
  std::vector<std::uint8_t> codes(std::size_t(ViewWidth(sheet, view)));
  for (int y = 0; y < ViewHeight(sheet, view); ++y) {
    ViewRow(sheet, view, y, codes);
    std::string row;
    for (const std::uint8_t code : codes) {
      switch (code) {
        case kSheetGridLine: row += '|'; break;
        case kSheetLabelInk: row += 'X'; break;
        case kSheetLabelPaper: row += '_'; break;
        default: row += static_cast<char>(code < 26 ? 'a' + code : '?');
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(SheetView, ScalesByNearestNeighbourAndPutsTheGridBetweenCells) {
  const TSheet sheet = SmallSheet(2, {0, 2, 4, 6}, true);  // shown as a-b, c-d, e-f, g-h
  struct Case {
    TSheetView view;
    std::vector<std::string> rows;
  };
  // A grid line stays one pixel wide at any scale and runs between cells, not around the sheet. At
  // scale 3 the four sheet pixels take 12 columns and the grid one more, hence 13.
  const Case cases[] = {
      {{1, false}, {"abcd", "badc", "efgh", "fehg"}},
      {{1, true}, {"ab|cd", "ba|dc", "|||||", "ef|gh", "fe|hg"}},
      {{2, false}, {"aabbccdd", "aabbccdd", "bbaaddcc", "bbaaddcc", "eeffgghh", "eeffgghh", "ffeehhgg", "ffeehhgg"}},
      {{3, true},
       {"aaabbb|cccddd", "aaabbb|cccddd", "aaabbb|cccddd", "bbbaaa|dddccc", "bbbaaa|dddccc", "bbbaaa|dddccc",
        "|||||||||||||", "eeefff|ggghhh", "eeefff|ggghhh", "eeefff|ggghhh", "fffeee|hhhggg", "fffeee|hhhggg",
        "fffeee|hhhggg"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shown(sheet, c.view), c.rows) << "scale " << c.view.Scale << (c.view.Grid ? " with grid" : "");
  }
}

TEST(SheetView, GridAndCellNumbersOnASmallSheet) {
  // Cells 0, 2 and 3 opaque ('r': line 1, index 1), cell 1 transparent
  // ('q': line 1, index 0) but for its label's paper.
  TSheet sheet = SmallSheet(10, {17, 16, 17, 17}, false);
  // Writes the numbers into the sheet's own codes, so it must run before the view is read.
  LabelCells(sheet);
  // A label covers 9 by 7 pixels: two hex digits of 3 by 5 with one pixel of paper around and
  // between them. The rest of the cell keeps its code.
  const std::vector<std::string> want = {
      "_________r|_________q",
      "_XXX_XXX_r|_XXX__X__q",
      "_X_X_X_X_r|_X_X_XX__q",
      "_X_X_X_X_r|_X_X__X__q",
      "_X_X_X_X_r|_X_X__X__q",
      "_XXX_XXX_r|_XXX_XXX_q",
      "_________r|_________q",
      "rrrrrrrrrr|qqqqqqqqqq",
      "rrrrrrrrrr|qqqqqqqqqq",
      "rrrrrrrrrr|qqqqqqqqqq",
      "|||||||||||||||||||||",
      "_________r|_________r",
      "_XXX_XXX_r|_XXX_XXX_r",
      "_X_X___X_r|_X_X___X_r",
      "_X_X_XXX_r|_X_X_XXX_r",
      "_X_X_X___r|_X_X___X_r",
      "_XXX_XXX_r|_XXX_XXX_r",
      "_________r|_________r",
      "rrrrrrrrrr|rrrrrrrrrr",
      "rrrrrrrrrr|rrrrrrrrrr",
      "rrrrrrrrrr|rrrrrrrrrr",
  };
  EXPECT_EQ(Shown(sheet, {1, true}), want);
  EXPECT_FALSE(SheetCodeOpaque(16));
  for (const std::uint8_t code : {std::uint8_t{17}, kSheetGridLine, kSheetLabelInk, kSheetLabelPaper})
    EXPECT_TRUE(SheetCodeOpaque(code)) << int(code);
}

// Compares each glyph's 15 pixels, joined row by row, with those of all smaller digits, so every
// pair is checked once. It proves the glyphs distinct, not that they look like their digits.
TEST(SheetView, EveryHexDigitHasItsOwnGlyph) {
  std::vector<std::string> glyphs;
  for (int d = 0; d < 16; ++d) {
    std::string g;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 3; ++x) g += FontPixel(d, x, y) ? 'X' : '_';
    for (const std::string& other : glyphs) EXPECT_NE(g, other) << "digit " << d;
    glyphs.push_back(g);
  }
}

}  // namespace
}  // namespace zarquex
