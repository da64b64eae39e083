/*
 * Checks the drawing primitives from single colours up to whole tiles. Colour words are converted
 * to RGB and back, palettes are read as 64 such words, and tiles are drawn through those palettes
 * into a 512 x 512 square whose cells are then compared one by one. Each tile test starts from a
 * black square, so a cell that was not drawn still reads 0. The last test splits a name word into
 * the pattern number, palette line and flips that DrawTile takes as separate arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/vdp.h"
#include "tests/render/render_fixtures.h"

namespace zarquex {
namespace {

using testing::AppendAsymmetricPattern;
using testing::AppendSolidPattern;
using testing::AsymmetricIndex;
using testing::DistinctPalette;

// A black 512 x 512 square to draw tiles into, read back by column and row.
class TSquare {
 public:
  // Cells are stored row after row, so x = 3, y = 2 is index 2 * 512 + 3 = 1027. There is no
  // bounds check: callers keep both coordinates within 0 to 511.
  RgbValue Cell(int x, int y) const { return cells_[std::size_t(y) * kPlaneSide + std::size_t(x)]; }
  // Refers to this object's own storage, so what DrawTile writes is what Cell reads back. The
  // result must not outlive the square.
  TPlaneCells Cells() { return TPlaneCells{cells_.data(), kPlaneCells}; }

 private:
  std::vector<RgbValue> cells_ = std::vector<RgbValue>(kPlaneCells, 0);
};

TEST(ColourToRgb, ComponentsAreThirtyTwoTimesTheirLevelAndOtherBitsAreIgnored) {
  struct Case {
    std::uint16_t word;
    RgbValue rgb;
  };
  // Red is in the word's low nibble, then green, then blue, while the result holds red in its
  // lowest byte. For 0x0A4C red is 0xC0, green 0x40 and blue 0xA0, giving 0x00A040C0. In 0xF113
  // only bit 1 counts, which leaves red 0x20.
  const Case cases[] = {
      {0x0000, 0x00000000}, {0x0EEE, 0x00E0E0E0}, {0x000E, 0x000000E0}, {0x00E0, 0x0000E000},
      {0x0E00, 0x00E00000}, {0x0222, 0x00202020}, {0x0246, 0x00204060}, {0x0A4C, 0x00A040C0},
      {0xF111, 0x00000000}, {0x0001, 0x00000000}, {0x0010, 0x00000000}, {0x0100, 0x00000000},
      {0x1000, 0x00000000}, {0xFFFF, 0x00E0E0E0}, {0x0002, 0x00000020}, {0xF113, 0x00000020},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourToRgb(c.word), c.rgb) << std::hex << "word 0x" << c.word;
  }
}

TEST(ConsoleColours, EveryColourWordRoundTripsAndNothingElseIsAConsoleColour) {
  int consoleColours = 0;
  // Steps of 4 meet every multiple of 32 and many values between, at 64 values a component instead
  // of 256.
  for (RgbValue r = 0; r < 256; r += 4) {
    for (RgbValue g = 0; g < 256; g += 4) {
      for (RgbValue b = 0; b < 256; b += 4) {
        const RgbValue colour = r | g << 8 | b << 16;
        if (!IsConsoleColour(colour)) continue;
        ++consoleColours;
        EXPECT_EQ(ColourToRgb(RgbToColourWord(colour)), colour) << std::hex << colour;
        EXPECT_EQ(RgbToColourWord(colour) & ~0x0EEEu, 0u) << std::hex << colour;
      }
    }
  }
  // Eight levels for each of three components: 8 * 8 * 8.
  EXPECT_EQ(consoleColours, 512);
  // The counter is wider than a word because a 16-bit one would wrap to 0 and never end the loop.
  for (std::uint32_t word = 0; word < 0x10000; ++word) {
    EXPECT_TRUE(IsConsoleColour(ColourToRgb(static_cast<std::uint16_t>(word))));
    EXPECT_EQ(RgbToColourWord(ColourToRgb(static_cast<std::uint16_t>(word))), word & 0x0EEEu);
  }
  EXPECT_FALSE(IsConsoleColour(0x01000000));  // bits past blue
}

TEST(ConsoleColours, NearestRoundsEachComponentToAMultipleOf32UpTo224) {
  struct Case {
    RgbValue colour, nearest;
  };
  // Halfway values go up: 15 gives 0 but 16 gives 32, and 208 gives 224. 241 is nearer to 256,
  // which is no level, so it stops at 224.
  const Case cases[] = {
      {MakeRgb(255, 255, 255), MakeRgb(224, 224, 224)}, {MakeRgb(15, 16, 47), MakeRgb(0, 32, 32)},
      {MakeRgb(48, 241, 208), MakeRgb(64, 224, 224)},   {MakeRgb(36, 73, 146), MakeRgb(32, 64, 160)},
      {MakeRgb(224, 0, 96), MakeRgb(224, 0, 96)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestConsoleColour(c.colour), c.nearest) << std::hex << c.colour;
    EXPECT_TRUE(IsConsoleColour(c.nearest));
  }
}

TEST(ConvertPalette, ReadsSixtyFourBigEndianWordsInOrder) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 64; ++i) {
    // Red and green levels come from i and blue is always level 1, so all 64 words differ and a
    // swapped order shows. Entry 10 is 0x0224: red 64, green 32, blue 32.
    const int word = ((i & 7) << 1) | (((i >> 3) & 7) << 5) | (1 << 9);
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
  }
  bytes.push_back(0x0E);  // past the 64th word: not part of the palette
  const TPalette palette = ConvertPalette(bytes);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(palette[i], MakeRgb(static_cast<std::uint8_t>(32 * (i & 7)),
                                  static_cast<std::uint8_t>(32 * ((i >> 3) & 7)), 32))
        << "entry " << i;
  }
}

TEST(ConvertPalette, MissingBytesAreZeroSoAShortPaletteEndsInBlack) {
  // The lone 0x0E is read as the high byte of 0x0E00, so entry 2 is the same full blue as entry 1.
  const std::vector<std::uint8_t> bytes = {0x00, 0x0E, 0x0E, 0x00, 0x0E};  // last word lacks its low byte
  const TPalette palette = ConvertPalette(bytes);
  EXPECT_EQ(palette[0], MakeRgb(224, 0, 0));
  EXPECT_EQ(palette[1], MakeRgb(0, 0, 224));
  EXPECT_EQ(palette[2], MakeRgb(0, 0, 224));
  for (int i = 3; i < 64; ++i) EXPECT_EQ(palette[i], 0u) << "entry " << i;

  const TPalette empty = ConvertPalette({});
  for (RgbValue c : empty) EXPECT_EQ(c, 0u);
}

// Pattern byte 0x12 at row 0, byte 0: index 1 left of index 2, moved by the flips.
TEST(DrawTile, HighNibbleIsTheLeftPixelAndFlipsMirrorIt) {
  struct Case {
    bool h, v;
    int x1, x2, y;  // tile-relative cells of index 1 and index 2
  };
  const Case cases[] = {{false, false, 0, 1, 0}, {true, false, 7, 6, 0}, {false, true, 0, 1, 7}, {true, true, 7, 6, 7}};
  std::vector<std::uint8_t> patterns(32, 0);
  patterns[0] = 0x12;
  const TPalette palette = DistinctPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "h=" << c.h << " v=" << c.v);
    TSquare work;
    DrawTile(patterns, 0, 2, c.h, c.v, palette, work.Cells(), 40, 80);
    EXPECT_EQ(work.Cell(40 + c.x1, 80 + c.y), palette[32 + 1]);
    EXPECT_EQ(work.Cell(40 + c.x2, 80 + c.y), palette[32 + 2]);
    // Every other pixel has index 0 and is still drawn with the line's entry 0.
    int zeros = 0;
    for (int y = 80; y < 88; ++y) {
      for (int x = 40; x < 48; ++x) zeros += work.Cell(x, y) == palette[32] ? 1 : 0;
    }
    // The 64 pixels less the two set by 0x12.
    EXPECT_EQ(zeros, 62);
  }
}

TEST(DrawTile, EveryPixelLandsWhereTheFlipsSendItAndNothingElseIsTouched) {
  // Pattern 5 is the asymmetric one; its neighbours would show if the wrong
  // 32 bytes were read.
  std::vector<std::uint8_t> patterns;
  // Five patterns of 32 bytes come first, so pattern 5 starts at byte 160.
  for (int n = 0; n < 5; ++n) AppendSolidPattern(patterns, 15);
  AppendAsymmetricPattern(patterns);
  AppendSolidPattern(patterns, 15);
  const TPalette palette = DistinctPalette();
  const int tx = 496, ty = 8;

  for (int line = 0; line < 4; ++line) {
    for (int flips = 0; flips < 4; ++flips) {
      const bool h = (flips & 1) != 0, v = (flips & 2) != 0;
      SCOPED_TRACE(::testing::Message() << "line=" << line << " h=" << h << " v=" << v);
      TSquare work;
      DrawTile(patterns, 5, static_cast<std::uint8_t>(line), h, v, palette, work.Cells(), tx, ty);
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) {
          // A horizontal flip sends pattern column 0 to x = 503 and column 7 to x = 496; rows
          // mirror the same way.
          const int x = h ? tx + 7 - c : tx + c;
          const int y = v ? ty + 7 - r : ty + r;
          ASSERT_EQ(work.Cell(x, y), palette[16 * line + AsymmetricIndex(c, r)]) << "pixel " << c << "," << r;
        }
      }
      // Walks the tile and a border one cell wide around it, where the square must still be black.
      for (int y = ty - 1; y <= ty + 8; ++y) {
        for (int x = tx - 1; x <= tx + 8 && x < 512; ++x) {
          const bool inside = x >= tx && x < tx + 8 && y >= ty && y < ty + 8;
          if (!inside) {
            ASSERT_EQ(work.Cell(x, y), 0u) << "cell " << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(DrawTile, PatternBytesPastTheEndOfTheResourceAreZero) {
  std::vector<std::uint8_t> patterns;
  AppendSolidPattern(patterns, 9);
  patterns.insert(patterns.end(), {0x12, 0x34, 0x56, 0x78, 0xAB});  // pattern 1: row 0 and one byte of row 1
  const TPalette palette = DistinctPalette();

  TSquare work;
  DrawTile(patterns, 1, 1, false, false, palette, work.Cells(), 0, 0);
  const std::uint8_t row0[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(work.Cell(c, 0), palette[16 + row0[c]]) << "column " << c;
  EXPECT_EQ(work.Cell(0, 1), palette[16 + 0xA]);
  EXPECT_EQ(work.Cell(1, 1), palette[16 + 0xB]);
  for (int y = 1; y < 8; ++y) {
    // Row 1 starts at column 2 because 0xAB supplied its first two pixels.
    for (int x = (y == 1 ? 2 : 0); x < 8; ++x) EXPECT_EQ(work.Cell(x, y), palette[16]) << x << "," << y;
  }

  // The highest pattern number a word can hold lies wholly past the end.
  DrawTile(patterns, 2047, 3, true, true, palette, work.Cells(), 8, 0);
  for (int y = 0; y < 8; ++y) {
    for (int x = 8; x < 16; ++x) EXPECT_EQ(work.Cell(x, y), palette[48]) << x << "," << y;
  }
}

TEST(DrawTile, CellsOutsideTheSquareAreSkipped) {
  std::vector<std::uint8_t> patterns;
  AppendSolidPattern(patterns, 4);
  const TPalette palette = DistinctPalette();
  TSquare work;
  // Covers 508 to 515 both ways, of which only 508 to 511 exist. An unclipped x of 512 would land
  // at the start of the next row.
  DrawTile(patterns, 0, 0, false, false, palette, work.Cells(), 508, 508);
  DrawTile(patterns, 0, 0, true, true, palette, work.Cells(), -4, -4);
  int drawn = 0;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 512; ++x) {
      const bool expected = (x >= 508 && y >= 508) || (x < 4 && y < 4);
      ASSERT_EQ(work.Cell(x, y), expected ? palette[4] : 0u) << x << "," << y;
      drawn += expected ? 1 : 0;
    }
  }
  // Four by four cells remain in each of the two corners.
  EXPECT_EQ(drawn, 32);
}

TEST(DecodeNameWord, SplitsPatternFlipsAndLine) {
  struct Case {
    const char* What;
    std::uint16_t Word;
    int Pattern, Line;
    bool H, V;
  };
  const Case cases[] = {
      {"every bit set", 0xFFFF, 2047, 3, true, true},
      {"a layout's word, masked", 0xFFFF & kNameWordMask, 511, 1, true, true},  // 0x39FF
      {"line 2, horizontal flip", 0x4800 | 0x0123, 0x123, 2, true, false},
      {"line 1, vertical flip", 0x3000, 0, 1, false, true},
      {"priority bit only", 0x8000, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const TNameWord word = DecodeNameWord(c.Word);
    EXPECT_EQ(word.patternNumber, c.Pattern);
    EXPECT_EQ(word.paletteLine, c.Line);
    EXPECT_EQ(word.horizontalFlip, c.H);
    EXPECT_EQ(word.verticalFlip, c.V);
  }
}

}  // namespace
}  // namespace zarquex
