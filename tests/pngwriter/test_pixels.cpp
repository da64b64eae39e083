#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pngwriter/pngwriter.h"

namespace zarquex {
namespace {

RgbValue Grey(int level) {
  const auto l = static_cast<std::uint8_t>(level);
  return MakeRgb(l, l, l);
}

TEST(TrueColourPixels, StoredBlueGreenRedAtTheStartOfTheLastMemoryRow) {
  for (int depth : {8, 16}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(6, depth, 3, 2));
    const RgbValue colour = MakeRgb(0x40, 0x80, 0xFF);
    picture.WritePixel(0, 0, colour);
    const std::uint8_t* lastRow = picture.HeaderChunk()->PixelMemory() + picture.HeaderChunk()->RowStride();
    EXPECT_EQ(lastRow[0], 0xFF);
    EXPECT_EQ(lastRow[1], 0x80);
    EXPECT_EQ(lastRow[2], 0x40);
    EXPECT_EQ(picture.ReadPixel(0, 0), colour);
    EXPECT_EQ(picture.AlphaRowPointer(0)[0], 0);  // alpha is the caller's

    picture.WritePixel(2, 1, colour | 0xAB000000u);
    EXPECT_EQ(picture.ReadPixel(2, 1), colour);
    EXPECT_EQ(picture.HeaderChunk()->PixelMemory()[8], 0x40);
  }
  TPNGPicture rgb;
  ASSERT_TRUE(rgb.CreateImage(2, 8, 2, 2));
  rgb.WritePixel(1, 1, MakeRgb(1, 2, 3));
  EXPECT_EQ(rgb.ReadPixel(1, 1), MakeRgb(1, 2, 3));
  EXPECT_EQ(rgb.ReadPixel(0, 1), 0u);
}

TEST(GreyAlphaPixels, RedIsTheGreyLevel) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(4, 8, 4, 1));
  picture.WritePixel(1, 0, MakeRgb(0x40, 0x80, 0xFF));
  EXPECT_EQ(picture.RowPointer(0)[1], 0x40);
  EXPECT_EQ(picture.ReadPixel(1, 0), Grey(0x40));
  for (int i = 0; i < 256; ++i) picture.InputTable[i] = 0;  // not applied to grey + alpha
  EXPECT_EQ(picture.ReadPixel(1, 0), Grey(0x40));
}

TEST(IndexedPixels, OneBitGreyFieldsFromTheHighBits) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(0, 1, 16, 1));
  std::uint8_t* row = picture.RowPointer(0);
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
  ASSERT_TRUE(picture.CreateImage(0, 4, 4, 2));
  picture.WritePixel(3, 1, Grey(17));
  EXPECT_EQ(picture.RowPointer(1)[1], 0x01);
  EXPECT_EQ(picture.ReadPixel(3, 1), Grey(17));
  picture.WritePixel(2, 1, Grey(40));  // nearest of 34 and 51
  EXPECT_EQ(picture.RowPointer(1)[1], 0x21);
  EXPECT_EQ(picture.ReadPixel(2, 1), Grey(34));
}

TEST(IndexedPixels, PaletteFieldsTakeTheNearestPaletteEntry) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(3, 4, 4, 1));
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
  for (const Case& c : {Case{0, 1}, Case{0, 4}, Case{0, 8}, Case{0, 16}, Case{3, 1}, Case{3, 4}, Case{3, 8}}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(c.ColorType, c.BitDepth, 19, 3));
    const TColourPalette& palette = *picture.HeaderChunk()->Palette();
    for (int x = 0; x < 19; ++x) {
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
  ASSERT_TRUE(grey.CreateImage(0, 8, 1, 1));
  grey.WritePixel(0, 0, Grey(10));
  grey.InputTable[10] = 99;
  EXPECT_EQ(grey.ReadPixel(0, 0), Grey(99));

  TPNGPicture palette;
  ASSERT_TRUE(palette.CreateImage(3, 1, 1, 1));
  palette.WritePixel(0, 0, MakeRgb(255, 255, 255));
  palette.InputTable[255] = 1;
  EXPECT_EQ(palette.ReadPixel(0, 0), MakeRgb(1, 1, 1));
}

TEST(Pixels, OutsideThePictureNothingHappens) {
  for (int type : {0, 2, 3, 4, 6}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(type, 8, 4, 3));
    for (auto [x, y] : {std::pair{4, 0}, std::pair{-1, 0}, std::pair{0, 3}, std::pair{0, -1}}) {
      picture.WritePixel(x, y, 0xFFFFFF);
      EXPECT_EQ(picture.ReadPixel(x, y), 0u);
    }
    const TChunkIHDR* header = picture.HeaderChunk();
    const std::size_t size = static_cast<std::size_t>(header->RowStride()) * 3;
    for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(header->PixelMemory()[i], 0) << "type " << type;
  }
}

TEST(Pixels, ARefusedPictureReadsZeroAndIgnoresWrites) {
  TPNGPicture picture;
  ASSERT_FALSE(picture.CreateImage(3, 16, 4, 4));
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
  ASSERT_TRUE(custom.CreateImage(3, 8, 2, 2));
  custom.HeaderChunk()->ColourTable[0] = TRgbQuad{3, 2, 1, 0};
  EXPECT_EQ(custom.ReadPixel(1, 1), MakeRgb(1, 2, 3));
}

TEST(Pixels, AChangedRecordCannotLeadOutsideTheMemory) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(6, 8, 2, 2));
  picture.HeaderChunk()->HeaderRecord.Width = 1000;
  picture.HeaderChunk()->HeaderRecord.ColorType = 0;
  picture.WritePixel(999, 1, 0xFFFFFF);  // outside the memory: ignored
  picture.WritePixel(1, 1, MakeRgb(1, 2, 3));
  EXPECT_EQ(picture.ReadPixel(1, 1), MakeRgb(1, 2, 3));
  picture.HeaderChunk()->AllocateImageMemory();  // now the memory follows the record
  picture.WritePixel(999, 1, Grey(255));
  EXPECT_EQ(picture.ReadPixel(999, 1), Grey(255));
}

// A run must leave the memory exactly as WritePixel does pixel by pixel,
// including the clipping at both ends of the row and rows outside.
TEST(Pixels, ARunWritesWhatSinglePixelsWrite) {
  struct Case {
    int ColorType, BitDepth;
  };
  struct Run {
    int X, Y, Length;
  };
  const Run runs[] = {{0, 0, 13}, {3, 1, 5}, {-4, 2, 9}, {9, 0, 10}, {-20, 1, 60}, {13, 0, 3},
                      {-3, 1, 3},  {0, -1, 13}, {0, 3, 13}, {5, 2, 0}};
  for (const Case& c : {Case{0, 1}, Case{0, 4}, Case{0, 8}, Case{0, 16}, Case{2, 8}, Case{2, 16}, Case{3, 1},
                        Case{3, 4}, Case{3, 8}, Case{4, 8}, Case{4, 16}, Case{6, 8}, Case{6, 16}}) {
    TPNGPicture single, run;
    ASSERT_TRUE(single.CreateImage(c.ColorType, c.BitDepth, 13, 3));
    ASSERT_TRUE(run.CreateImage(c.ColorType, c.BitDepth, 13, 3));
    std::uint32_t seed = 12345;
    for (const Run& r : runs) {
      std::vector<RgbValue> colours(static_cast<std::size_t>(r.Length));
      for (RgbValue& colour : colours) {
        seed = seed * 1103515245u + 12345u;
        colour = (seed >> 4) & 0xFFFFFFu;
      }
      for (int i = 0; i < r.Length; ++i) single.WritePixel(r.X + i, r.Y, colours[static_cast<std::size_t>(i)]);
      run.WritePixelRun(r.X, r.Y, colours);
    }
    const TChunkIHDR& a = *single.HeaderChunk();
    const TChunkIHDR& b = *run.HeaderChunk();
    const std::size_t size = static_cast<std::size_t>(a.RowStride()) * 3;
    EXPECT_TRUE(std::equal(a.PixelMemory(), a.PixelMemory() + size, b.PixelMemory()))
        << "colour type " << c.ColorType << ", depth " << c.BitDepth;
  }
  TPNGPicture none;
  none.WritePixelRun(0, 0, std::vector<RgbValue>(4, 0xFFFFFF));  // no header: nothing to do
  EXPECT_EQ(none.ReadPixel(0, 0), 0u);
}

}  // namespace
}  // namespace zarquex
