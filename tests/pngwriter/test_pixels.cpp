/*
 * Exercises TPNGPicture pixel by pixel: colours go in through WritePixel, WritePixelRun or
 * WriteIndexRun, and come back both through ReadPixel and as raw bytes behind RowPointer() or
 * PixelMemory(). A test must have CreateImage succeed before it looks at the header chunk, because
 * the memory, its stride and its palette are reached through that chunk. The packed formats also
 * depend on the palette, which turns a colour into an index on writing and back on reading, and on
 * InputTable, which changes only what is read. For runs, a small independent model computes the
 * expected bytes, so the picture is not checked against its own arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pngwriter/pngwriter.h"
#include "tests/support/bytes.h"

namespace zarquex {
namespace {

// The level is narrowed to a byte, so it has to lie within 0 to 255; 256 would wrap round to
// black.
RgbValue Grey(int level) {
  const auto l = static_cast<std::uint8_t>(level);
  return MakeRgb(l, l, l);
}

TEST(TrueColourPixels, StoredBlueGreenRedAtTheStartOfTheLastMemoryRow) {
  // Both depths expect the same three bytes per pixel: a 16-bit picture still holds 8-bit samples
  // in memory.
  for (int depth : {8, 16}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, depth, 3, 2));
    const RgbValue colour = MakeRgb(0x40, 0x80, 0xFF);
    picture.WritePixel(0, 0, colour);
    // With two rows, one stride past the start is the last memory row, and that is where picture
    // row 0 lives because rows are kept bottom-up.
    const std::uint8_t* lastRow = picture.HeaderChunk()->PixelMemory() + picture.HeaderChunk()->RowStride();
    EXPECT_EQ(lastRow[0], 0xFF);
    EXPECT_EQ(lastRow[1], 0x80);
    EXPECT_EQ(lastRow[2], 0x40);
    EXPECT_EQ(picture.ReadPixel(0, 0), colour);
    EXPECT_EQ(picture.AlphaRowPointer(0)[0], 0);  // alpha is the caller's

    // The 0xAB in the top byte is not part of the colour and must be gone when the pixel is read
    // back.
    picture.WritePixel(2, 1, colour | 0xAB000000u);
    EXPECT_EQ(picture.ReadPixel(2, 1), colour);
    // Row 1 is the bottom row and so comes first in memory. Column 2 starts at byte 6 with blue,
    // then green at 7 and red at 8.
    EXPECT_EQ(picture.HeaderChunk()->PixelMemory()[8], 0x40);
  }
  TPNGPicture rgb;
  ASSERT_TRUE(rgb.CreateImage(ctTrueColour, 8, 2, 2));
  rgb.WritePixel(1, 1, MakeRgb(1, 2, 3));
  EXPECT_EQ(rgb.ReadPixel(1, 1), MakeRgb(1, 2, 3));
  EXPECT_EQ(rgb.ReadPixel(0, 1), 0u);
}

TEST(GreyAlphaPixels, RedIsTheGreyLevel) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscaleAlpha, 8, 4, 1));
  picture.WritePixel(1, 0, MakeRgb(0x40, 0x80, 0xFF));
  EXPECT_EQ(picture.RowPointer(0)[1], 0x40);
  EXPECT_EQ(picture.ReadPixel(1, 0), Grey(0x40));
  for (int i = 0; i < 256; ++i) picture.InputTable[i] = 0;  // not applied to grey + alpha
  EXPECT_EQ(picture.ReadPixel(1, 0), Grey(0x40));
}

TEST(IndexedPixels, OneBitGreyFieldsFromTheHighBits) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscale, 1, 16, 1));
  std::uint8_t* row = picture.RowPointer(0);
  // 0xA5 is 1010 0101. Column 9 is the second pixel of byte 1, so its field is bit 6, which starts
  // clear: setting it gives 0xA5 + 0x40 = 0xE5.
  row[1] = 0xA5;
  picture.WritePixel(9, 0, Grey(255));
  EXPECT_EQ(row[1], 0xE5);  // bit 6 set, the others kept
  EXPECT_EQ(picture.ReadPixel(9, 0), Grey(255));
  picture.WritePixel(9, 0, Grey(0));
  EXPECT_EQ(row[1], 0xA5);
  EXPECT_EQ(picture.ReadPixel(9, 0), Grey(0));
  picture.WritePixel(9, 0, Grey(200));  // nearer to white
  EXPECT_EQ(picture.ReadPixel(9, 0), Grey(255));
  EXPECT_EQ(picture.ReadPixel(8, 0), Grey(255));  // bit 7 of 0xA5
}

TEST(IndexedPixels, FourBitFieldsAndTheNearestGrey) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscale, 4, 4, 2));
  // Sixteen grey levels lie 17 apart, so 17 is index 1. Column 3 is the low nibble of byte 1,
  // hence 0x01.
  picture.WritePixel(3, 1, Grey(17));
  EXPECT_EQ(picture.RowPointer(1)[1], 0x01);
  EXPECT_EQ(picture.ReadPixel(3, 1), Grey(17));
  // 40 is 6 away from 34 and 11 away from 51, so index 2 is stored. It goes into the high nibble
  // and must leave the 1 beside it alone: 0x21.
  picture.WritePixel(2, 1, Grey(40));  // nearest of 34 and 51
  EXPECT_EQ(picture.RowPointer(1)[1], 0x21);
  EXPECT_EQ(picture.ReadPixel(2, 1), Grey(34));
}

TEST(IndexedPixels, PaletteFieldsTakeTheNearestPaletteEntry) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctIndexed, 4, 4, 1));
  const TColourPalette& palette = *picture.HeaderChunk()->Palette();
  picture.WritePixel(2, 0, palette.EntryAt(12));
  picture.WritePixel(3, 0, palette.EntryAt(5));
  EXPECT_EQ(picture.RowPointer(0)[1], 0xC5);  // X = 2 high nibble, X = 3 low
  EXPECT_EQ(picture.ReadPixel(2, 0), palette.EntryAt(12));
  EXPECT_EQ(picture.ReadPixel(3, 0), palette.EntryAt(5));
  picture.WritePixel(0, 0, MakeRgb(250, 5, 5));  // nearest: red, entry 10
  EXPECT_EQ(picture.ReadPixel(0, 0), MakeRgb(255, 0, 0));
  EXPECT_EQ(picture.ReadPixel(1, 0), palette.EntryAt(0));  // blank: entry 0
}

TEST(IndexedPixels, EveryDepthStoresAndReadsBackEveryEntry) {
  struct Case {
    int ColorType, BitDepth;
  };
  // The types are plain numbers here, 0 for grey and 3 for palette. A width of 19 leaves the last
  // byte of a row partly used at 1 and 4 bits.
  for (const Case& c : {Case{0, 1}, Case{0, 4}, Case{0, 8}, Case{0, 16}, Case{3, 1}, Case{3, 4}, Case{3, 8}}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(c.ColorType, c.BitDepth, 19, 3));
    const TColourPalette& palette = *picture.HeaderChunk()->Palette();
    for (int x = 0; x < 19; ++x) {
      // The remainder keeps the index inside the palette. With 16 entries, steps of 7 reach each
      // index within a row, since 7 and 16 share no factor. The whole picture is written before
      // anything is read, so a write that spoils a neighbour shows up.
      for (int y = 0; y < 3; ++y) picture.WritePixel(x, y, palette.EntryAt((x * 7 + y * 3) % palette.Count()));
    }
    for (int x = 0; x < 19; ++x) {
      for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(picture.ReadPixel(x, y), palette.EntryAt((x * 7 + y * 3) % palette.Count()))
            << c.ColorType << "/" << c.BitDepth << " at " << x << "," << y;
      }
    }
  }
}

TEST(IndexedPixels, ReadingGoesThroughTheInputTable) {
  TPNGPicture grey;
  ASSERT_TRUE(grey.CreateImage(ctGreyscale, 8, 1, 1));
  grey.WritePixel(0, 0, Grey(10));
  grey.InputTable[10] = 99;
  EXPECT_EQ(grey.ReadPixel(0, 0), Grey(99));

  TPNGPicture palette;
  ASSERT_TRUE(palette.CreateImage(ctIndexed, 1, 1, 1));
  palette.WritePixel(0, 0, MakeRgb(255, 255, 255));
  // The table works on the channels of the palette colour, not on the index: a 1-bit index never
  // gets to 255, but each channel of white does, and becomes 1.
  palette.InputTable[255] = 1;
  EXPECT_EQ(palette.ReadPixel(0, 0), MakeRgb(1, 1, 1));
}

TEST(Pixels, OutsideThePictureNothingHappens) {
  for (int type : {0, 2, 3, 4, 6}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(type, 8, 4, 3));
    // One step past each edge of the 4 x 3 picture: right, left, below and above.
    for (auto [x, y] : {std::pair{4, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
      picture.WritePixel(x, y, 0xFFFFFF);
      EXPECT_EQ(picture.ReadPixel(x, y), 0u);
    }
    const TChunkIHDR* header = picture.HeaderChunk();
    const std::size_t size = static_cast<std::size_t>(header->RowStride()) * 3;
    // Reading outside gives 0 whatever was stored, so the memory itself is searched. A write at
    // column 4 that spilled into the row's padding or the next row would be found here.
    for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(header->PixelMemory()[i], 0) << "type " << type;
  }
}

TEST(Pixels, ARefusedPictureReadsZeroAndIgnoresWrites) {
  TPNGPicture picture;
  ASSERT_FALSE(picture.CreateImage(ctIndexed, 16, 4, 4));
  picture.WritePixel(0, 0, 0xFFFFFF);
  EXPECT_EQ(picture.ReadPixel(0, 0), 0u);
}

TEST(Pixels, BlankPicturesReadBlackOrPaletteEntryZero) {
  for (int type : {0, 2, 3, 4, 6}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(type, 8, 2, 2));
    EXPECT_EQ(picture.ReadPixel(1, 1), 0u) << type;  // the halftone's entry 0 is black too
  }
  TPNGPicture custom;
  ASSERT_TRUE(custom.CreateImage(ctIndexed, 8, 2, 2));
  // The quad lists blue, green, red, so {3, 2, 1, 0} is red 1, green 2, blue 3. The blank pixels
  // hold index 0 and take on the new colour without being written.
  custom.HeaderChunk()->ColourTable[0] = TRgbQuad{3, 2, 1, 0};
  EXPECT_EQ(custom.ReadPixel(1, 1), MakeRgb(1, 2, 3));
}

TEST(Pixels, AChangedRecordCannotLeadOutsideTheMemory) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 8, 2, 2));
  // Only the record changes. Pixel access goes on using the layout the memory was allocated with,
  // two true-colour columns, which is why (1, 1) below still keeps three separate channels though
  // the record now says grey.
  picture.HeaderChunk()->HeaderRecord.Width = 1000;
  picture.HeaderChunk()->HeaderRecord.ColorType = 0;
  picture.WritePixel(999, 1, 0xFFFFFF);  // outside the memory: ignored
  picture.WritePixel(1, 1, MakeRgb(1, 2, 3));
  EXPECT_EQ(picture.ReadPixel(1, 1), MakeRgb(1, 2, 3));
  picture.HeaderChunk()->AllocateImageMemory();  // now the memory follows the record
  picture.WritePixel(999, 1, Grey(255));
  EXPECT_EQ(picture.ReadPixel(999, 1), Grey(255));
}

// The sixteen colours that open the halftone palette, which palette
// pictures of 4 and 8 bits store as indices 0 to 15.
const RgbValue kSystemColours[16] = {
    MakeRgb(0, 0, 0),       MakeRgb(255, 255, 255), MakeRgb(128, 0, 0),   MakeRgb(0, 128, 0),
    MakeRgb(128, 128, 0),   MakeRgb(0, 0, 128),     MakeRgb(128, 0, 128), MakeRgb(0, 128, 128),
    MakeRgb(192, 192, 192), MakeRgb(128, 128, 128), MakeRgb(255, 0, 0),   MakeRgb(0, 255, 0),
    MakeRgb(255, 255, 0),   MakeRgb(0, 0, 255),     MakeRgb(255, 0, 255), MakeRgb(0, 255, 255),
};

// The pixel memory a picture must hold, worked out without the picture:
// rows bottom-up, each padded to four bytes; blue, green, red for 24 bits;
// one byte per pixel at 8 bits; otherwise fields packed from the high bits.
class TExpectedMemory {
 public:
  // The stride is rounded up to whole 32-bit words: 13 pixels of 24 bits are 312 bits, (312 + 31)
  // / 32 * 4 = 40 bytes for 39 in use. Bytes start at zero, as in a blank picture, so padding is
  // compared too.
  TExpectedMemory(int bits, int width, int height)
      : bits_(bits), width_(width), height_(height), stride_((bits * width + 31) / 32 * 4),
        bytes_(static_cast<std::size_t>(stride_ * height), 0) {}

  // Pixels outside are dropped one at a time, which is the clipping a run must match. At 24 bits
  // only the colour counts; at lower depths only the index does.
  void Store(int x, int y, RgbValue colour, unsigned index) {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) return;
    std::uint8_t* row = &bytes_[static_cast<std::size_t>(stride_ * (height_ - 1 - y))];
    if (bits_ == 24) {
      row[3 * x] = BlueOf(colour);
      row[3 * x + 1] = GreenOf(colour);
      row[3 * x + 2] = RedOf(colour);
      return;
    }
    // Counts the bits to the right of the field. At 4 bits, column 3 gives 8 - 4 - 12 % 8 = 0, the
    // low nibble; at 1 bit, column 9 gives 8 - 1 - 1 = 6.
    const int shift = 8 - bits_ - x * bits_ % 8;
    std::uint8_t& byte = row[x * bits_ / 8];
    const unsigned mask = ((1u << bits_) - 1) << shift;
    byte = static_cast<std::uint8_t>((byte & ~mask) | ((index << shift) & mask));
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  int bits_, width_, height_, stride_;
  std::vector<std::uint8_t> bytes_;
};

// Runs and single pixels, each against the memory stated above, including
// the clipping at both ends of a row and rows outside the picture. Every
// colour is one the format stores exactly (its index known beforehand),
// with junk in the top byte, which no format keeps.
TEST(Pixels, RunsAndSinglePixelsStoreTheExpectedMemory) {
  struct Case {
    int ColorType, BitDepth, MemoryBits;
  };
  struct Run {
    int X, Y, Length;
  };
  // In order: a full row, an inner part, one cut at the left, one cut at the right, one cut at
  // both ends, one wholly right of the picture, one ending just before column 0, a row above, a
  // row below, and an empty run.
  const Run runs[] = {{0, 0, 13}, {3, 1, 5}, {-4, 2, 9}, {9, 0, 10}, {-20, 1, 60}, {13, 0, 3},
                      {-3, 1, 3},  {0, -1, 13}, {0, 3, 13}, {5, 2, 0}};
  constexpr int kWidth = 13, kHeight = 3;
  for (const Case& c : {Case{0, 1, 1}, Case{0, 4, 4}, Case{0, 8, 8}, Case{0, 16, 8}, Case{2, 8, 24}, Case{2, 16, 24},
                        Case{3, 1, 1}, Case{3, 4, 4}, Case{3, 8, 8}, Case{4, 8, 8}, Case{4, 16, 8}, Case{6, 8, 24},
                        Case{6, 16, 24}}) {
    SCOPED_TRACE(::testing::Message() << "colour type " << c.ColorType << ", depth " << c.BitDepth);
    // The colour a word stands for in this format, and the field value it is stored as.
    const auto colourOf = [&c](std::uint32_t word, unsigned& index) -> RgbValue {
      const RgbValue junk = word & 0xFF000000u;
      if (c.ColorType == 2 || c.ColorType == 6) return word;
      if (c.ColorType == 4) {
        index = RedOf(word);
        return word;
      }
      const unsigned levels = c.MemoryBits == 8 ? 256 : 1u << c.MemoryBits;
      // The index comes from bits 8 and up of the word. An 8-bit palette is held to the 16 colours
      // whose indices are listed above; one bit uses just the first two, black and white.
      index = (word >> 8) % (c.ColorType == 3 && levels > 16 ? 16 : levels);
      if (c.ColorType == 3) return kSystemColours[index] | junk;
      // Ramp levels are 255 / (levels - 1) apart: 17 for 16 levels, so index 3 becomes grey 51,
      // which is stored without rounding.
      return Grey(static_cast<int>(index * (255 / (levels - 1)))) | junk;
    };

    TPNGPicture single, run;
    ASSERT_TRUE(single.CreateImage(c.ColorType, c.BitDepth, kWidth, kHeight));
    ASSERT_TRUE(run.CreateImage(c.ColorType, c.BitDepth, kWidth, kHeight));
    TExpectedMemory expected(c.MemoryBits, kWidth, kHeight);
    std::uint32_t seed = 1;
    // Runs pile up on the same pictures, so later ones overwrite parts of earlier ones and must
    // leave the rest. The changing seed gives each run its own words.
    for (const Run& r : runs) {
      const std::vector<std::uint32_t> words = testsupport::RandomWords(static_cast<std::size_t>(r.Length), seed++);
      std::vector<RgbValue> colours;
      for (int i = 0; i < r.Length; ++i) {
        unsigned index = 0;
        colours.push_back(colourOf(words[static_cast<std::size_t>(i)], index));
        expected.Store(r.X + i, r.Y, colours.back(), index);
        single.WritePixel(r.X + i, r.Y, colours.back());
      }
      run.WritePixelRun(r.X, r.Y, colours);
    }
    for (const TPNGPicture* picture : {&single, &run}) {
      const TChunkIHDR& header = *picture->HeaderChunk();
      // The sizes have to agree before the copies below, which read as many bytes from the picture
      // as the model holds.
      ASSERT_EQ(static_cast<std::size_t>(header.RowStride()) * kHeight, expected.Bytes().size());
      EXPECT_EQ(std::vector<std::uint8_t>(header.PixelMemory(), header.PixelMemory() + expected.Bytes().size()),
                expected.Bytes())
          << (picture == &run ? "WritePixelRun" : "WritePixel");
    }
  }
  TPNGPicture none;
  none.WritePixelRun(0, 0, std::vector<RgbValue>(4, 0xFFFFFF));  // no header: nothing to do
  EXPECT_EQ(none.ReadPixel(0, 0), 0u);
}

// Indices stored straight into the packed fields, from a column inside a
// byte, clipped at both ends of the row, the neighbours' fields kept; a
// palette set beforehand gives each index its colour; nothing for a picture
// without a palette.
TEST(IndexRuns, PackedFromAnyColumnClippedAndReadBackThroughThePalette) {
  std::vector<RgbValue> colours;
  // Red and blue both depend on i, so no two entries are alike and a wrong index cannot pass for
  // the right one.
  for (int i = 0; i < 256; ++i) colours.push_back(MakeRgb(static_cast<std::uint8_t>(i), 3, static_cast<std::uint8_t>(255 - i)));
  for (const int depth : {1, 4, 8}) {
    SCOPED_TRACE(::testing::Message() << "bit depth " << depth);
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(3, depth, 13, 2));
    picture.HeaderChunk()->SetPaletteEntries(TColourPalette(colours));
    ASSERT_EQ(picture.HeaderChunk()->Palette()->Count(), 1 << depth);  // no more than the indices reach
    const unsigned top = (1u << depth) - 1;
    // Filling the row with the highest index first sets all bits of each field, so columns 3 and
    // 4, which no later run covers, reveal any damage by their neighbours.
    picture.WriteIndexRun(0, 1, std::vector<std::uint8_t>(13, static_cast<std::uint8_t>(top)));
    std::vector<std::uint8_t> run;
    // Values go up to 105, beyond what 1 and 4 bits hold, so only the low bits may be stored: 21
    // becomes 5 at 4 bits and 1 at 1 bit.
    for (int i = 0; i < 16; ++i) run.push_back(static_cast<std::uint8_t>(i * 7));
    picture.WriteIndexRun(-2, 1, std::span(run).first(5));   // columns 0-2
    picture.WriteIndexRun(5, 1, std::span(run).subspan(5));  // columns 5-12, the rest clipped
    picture.WriteIndexRun(0, 2, run);                        // no such row
    for (int x = 0; x < 13; ++x) {
      // The first run began two columns before the row, so column x shows element x + 2; the
      // second began at element 5 in column 5, so there both numbers agree. At 4 bits, column 7
      // holds 49 & 15 = 1.
      const unsigned want = x < 3 ? run[static_cast<std::size_t>(x + 2)] & top
                            : x < 5 ? top
                                    : run[static_cast<std::size_t>(x)] & top;
      EXPECT_EQ(picture.ReadPixel(x, 1), colours[want]) << "column " << x;
      EXPECT_EQ(picture.ReadPixel(x, 0), colours[0]) << "column " << x;
    }
  }
  TPNGPicture rgba;
  ASSERT_TRUE(rgba.CreateImage(6, 8, 4, 1));
  rgba.WriteIndexRun(0, 0, std::vector<std::uint8_t>(4, 9));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(rgba.ReadPixel(x, 0), 0u);
}

}  // namespace
}  // namespace zarquex
