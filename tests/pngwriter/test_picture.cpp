/*
 * Checks the in-memory picture from creation to file: CreateImage fills the chunk list, the header
 * chunk holds pixel memory, alpha and palette, and the write calls turn the list into a PNG. Most
 * tests build a picture, poke at it through the header or the pixel calls, and compare memory, the
 * string of chunk types from Order, or the bytes from Written and WrittenBy. Memory and file
 * formats differ, so expectations come in two sets: padded BGR or index rows with one byte per
 * sample for memory, and header depth and line size for the file. The file tests also use a
 * process-wide fault hook, which has to be cleared again after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "pngwriter/pngwriter.h"
#include "tests/pngwriter/picture_output.h"
#include "tests/support/png_frames.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

using testing::Order;
using testing::Written;
using testing::WrittenBy;
using testsupport::FrameData;
using testsupport::ReadChunkFrames;
using testsupport::ReadFileBytes;
using testsupport::TTempDir;
using testsupport::WriteFileContents;
using Bytes = std::vector<std::uint8_t>;

using testsupport::kPngSignature;

// With no header chunk the size and line layout queries answer zero instead of failing, and the
// written picture is just the eight signature bytes. Both tables start as the identity, so samples
// pass through them unchanged.
TEST(CreateEmpty, DefaultSettingsAndNoChunks) {
  TPNGPicture picture;
  EXPECT_EQ(picture.FilterSet, 0x02);
  EXPECT_EQ(picture.DeflateLevel, 7);
  EXPECT_EQ(picture.IdatChunkSize, 65535);
  EXPECT_EQ(picture.InterlaceMode, 0);
  EXPECT_EQ(picture.CompressionThreads, 1u);
  EXPECT_EQ(picture.Chunks.Count(), 0);
  EXPECT_EQ(&picture.Chunks.Owner(), &picture);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(picture.InputTable[i], i);
    EXPECT_EQ(picture.OutputTable[i], i);
  }
  EXPECT_FALSE(picture.HasHeaderChunk());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.GetLineLayout().LineSize, 0);
  EXPECT_EQ(picture.GetLineLayout().PixelStride, 0);
  EXPECT_EQ(Written(picture), Bytes(std::begin(kPngSignature), std::end(kPngSignature)));
}

// The defaults let a refused combination be listed by colour type and depth alone. HeldDepth is
// the depth left in the header, which differs from the requested one for depth 2, held as 4.
// BitsPerPixel describes memory, not the file: 16-bit samples take 8 bits there, so type 6 at
// depth 16 is 24 bits plus a separate alpha byte. Colours is 0 where memory holds true colour.
struct CreateCase {
  int ColorType = 0, BitDepth = 0;
  bool Accepted = false;
  int HeldDepth = 0, BitsPerPixel = 0, Colours = 0;
  bool Alpha = false;
  const char* Order = "";
};

TEST(CreateImage, AcceptedAndRefusedColourTypesAndBitDepths) {
  const CreateCase cases[] = {
      {0, 1, true, 1, 1, 2, false, "IHDR IDAT IEND"},
      {0, 2, true, 4, 4, 16, false, "IHDR IDAT IEND"},
      {0, 4, true, 4, 4, 16, false, "IHDR IDAT IEND"},
      {0, 8, true, 8, 8, 256, false, "IHDR IDAT IEND"},
      {0, 16, true, 16, 8, 256, false, "IHDR IDAT IEND"},
      {2, 8, true, 8, 24, 0, false, "IHDR IDAT IEND"},
      {2, 16, true, 16, 24, 0, false, "IHDR IDAT IEND"},
      {3, 1, true, 1, 1, 2, false, "IHDR PLTE IDAT IEND"},
      {3, 2, true, 4, 4, 16, false, "IHDR PLTE IDAT IEND"},
      {3, 4, true, 4, 4, 16, false, "IHDR PLTE IDAT IEND"},
      {3, 8, true, 8, 8, 256, false, "IHDR PLTE IDAT IEND"},
      {4, 8, true, 8, 8, 256, true, "IHDR IDAT IEND"},
      {4, 16, true, 16, 8, 256, true, "IHDR IDAT IEND"},
      {6, 8, true, 8, 24, 0, true, "IHDR IDAT IEND"},
      {6, 16, true, 16, 24, 0, true, "IHDR IDAT IEND"},
      {3, 16}, {2, 4}, {6, 4}, {4, 2}, {1, 8}, {5, 8}, {6, 12}, {0, 3}, {0, 0}, {7, 8}, {-1, 8}, {0, 32},
  };
  for (const CreateCase& c : cases) {
    // Names the case in failure messages for this pass of the loop only, since the rows otherwise
    // share the same expectations.
    SCOPED_TRACE(::testing::Message() << "colour type " << c.ColorType << ", bit depth " << c.BitDepth);
    TPNGPicture picture;
    picture.DeflateLevel = 3;  // CreateImage starts from an empty picture
    EXPECT_EQ(picture.CreateImage(c.ColorType, c.BitDepth, 5, 3), c.Accepted);
    // Holds for refused cases as well: the reset to an empty picture happens whether or not the
    // combination is accepted.
    EXPECT_EQ(picture.DeflateLevel, 7);
    // A refusal leaves no header chunk, so the checks below, which go through the header pointer,
    // have to be skipped.
    if (!c.Accepted) {
      EXPECT_EQ(picture.Chunks.Count(), 0);
      EXPECT_FALSE(picture.HasHeaderChunk());
      EXPECT_EQ(picture.Width(), 0);
      EXPECT_EQ(picture.Height(), 0);
      continue;
    }
    EXPECT_EQ(Order(picture), c.Order);
    TChunkIHDR* header = picture.HeaderChunk();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->HeaderRecord.ColorType, c.ColorType);
    EXPECT_EQ(header->HeaderRecord.BitDepth, c.HeldDepth);
    // The OR is zero only when all three bytes are zero, so one comparison covers them.
    EXPECT_EQ(header->HeaderRecord.CompressionMethod | header->HeaderRecord.FilterMethod |
                  header->HeaderRecord.InterlaceMethod,
              0);
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(picture.Height(), 3);
    EXPECT_EQ(header->MemoryBitsPerPixel(), c.BitsPerPixel);
    // Grey pictures count as using a palette too, types 0 and 4 included, because their memory
    // holds indexes into a grey ramp. Only type 3 also gets a PLTE chunk.
    EXPECT_EQ(header->UsesPalette(), c.Colours != 0);
    EXPECT_EQ(header->Palette() != nullptr, c.Colours != 0);
    EXPECT_EQ(header->ColoursUsed, c.Colours);
    EXPECT_EQ(header->AlphaMemory() != nullptr, c.Alpha);
    const auto rowStride = static_cast<std::size_t>(header->RowStride());
    // Rounds the row up to whole 32-bit words. For 24 bits: 5 * 24 = 120, plus 31 is 151, / 32 = 4
    // words, so 16 bytes for 15 bytes of pixels.
    EXPECT_EQ(rowStride, (c.BitsPerPixel * 5u + 31) / 32 * 4);
    EXPECT_TRUE(std::all_of(header->PixelMemory(), header->PixelMemory() + rowStride * 3,
                            [](std::uint8_t b) { return b == 0; }));
    if (c.ColorType == 3) {
      // The entry count follows the held depth, so asking for depth 2 gives 16 entries, not 4.
      EXPECT_EQ(picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount, 1 << c.HeldDepth);
    }
  }
}

// Covers the three kinds of leftovers: an extra chunk, a setting and a table entry. The refused
// call at the end shows that failure is not a no-op: the earlier picture is gone too, leaving an
// empty chunk list.
TEST(CreateImage, AgainOnAPictureReplacesEverything) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctIndexed, 8, 4, 4));
  picture.Chunks.AddChunk<TChunktEXt>();
  picture.InterlaceMode = 1;
  picture.OutputTable[5] = 9;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 2, 2));
  EXPECT_EQ(Order(picture), "IHDR IDAT IEND");
  EXPECT_EQ(picture.InterlaceMode, 0);
  EXPECT_EQ(picture.OutputTable[5], 5);
  EXPECT_FALSE(picture.CreateImage(ctTrueColour, 4, 2, 2));
  EXPECT_EQ(picture.Chunks.Count(), 0);
}

// Such sizes are accepted and kept in the header as given, even -3, but no pixel memory is made.
// Pixel access must therefore cope with a null block: the write is dropped and the read gives 0.
TEST(CreateImage, ZeroOrNegativeSizesGiveNoMemory) {
  for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 2}}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 8, w, h));
    EXPECT_EQ(picture.Width(), w);
    EXPECT_EQ(picture.HeaderChunk()->PixelMemory(), nullptr);
    picture.WritePixel(0, 0, 0xFFFFFF);
    EXPECT_EQ(picture.ReadPixel(0, 0), 0u);
  }
}

TEST(MemoryLayout, RowStrideIsPaddedToFourBytes) {
  struct Case {
    int ColorType, BitDepth, Width, RowStride;
  };
  // One bit per pixel crosses the word boundary between widths 32 and 33: (33 + 31) / 32 = 2
  // words, 8 bytes. Type 6 at depth 16 and width 4 needs just 12 bytes, since a pixel takes three
  // bytes in memory at either depth.
  for (const Case& c : {Case{0, 1, 1, 4}, Case{0, 1, 32, 4}, Case{0, 1, 33, 8}, Case{2, 8, 5, 16},
                        Case{6, 16, 4, 12}, Case{3, 4, 9, 8}, Case{4, 8, 5, 8}, Case{0, 16, 4, 4}}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(c.ColorType, c.BitDepth, c.Width, 2));
    EXPECT_EQ(picture.HeaderChunk()->RowStride(), c.RowStride)
        << c.ColorType << "/" << c.BitDepth << " width " << c.Width;
  }
}

TEST(MemoryLayout, RowsAreBottomUpAndAlphaRowsTopDown) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 8, 5, 3));
  TChunkIHDR* header = picture.HeaderChunk();
  // The last picture row comes first in memory, so row 0 sits two strides of 16 bytes in.
  EXPECT_EQ(picture.RowPointer(2), header->PixelMemory());
  EXPECT_EQ(picture.RowPointer(0), header->PixelMemory() + 2 * 16);
  EXPECT_EQ(picture.AlphaRowPointer(0), header->AlphaMemory());
  // Alpha rows run the other way and have no padding: row 2 starts at 2 * 5 = 10 bytes, where
  // pixel rows step by 16.
  EXPECT_EQ(picture.AlphaRowPointer(2), header->AlphaMemory() + 10);

  for (int type : {0, 2, 3}) {
    TPNGPicture opaque;
    ASSERT_TRUE(opaque.CreateImage(type, 8, 5, 3));
    EXPECT_EQ(opaque.AlphaRowPointer(0), nullptr) << "colour type " << type;
  }
  TPNGPicture greyAlpha;
  ASSERT_TRUE(greyAlpha.CreateImage(ctGreyscaleAlpha, 16, 5, 3));
  // Alpha stays one byte per pixel at depth 16 as well, so row 1 is 5 bytes in, not 10.
  EXPECT_EQ(greyAlpha.AlphaRowPointer(1), greyAlpha.HeaderChunk()->AlphaMemory() + 5);
}

TEST(MemoryLayout, TheMapPicture) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 16, 16384, 512));
  EXPECT_EQ(Order(picture), "IHDR IDAT IEND");
  TChunkIHDR* header = picture.HeaderChunk();
  // 16384 * 3 bytes is already a multiple of four, so this stride has no padding.
  EXPECT_EQ(header->RowStride(), 49152);
  EXPECT_EQ(header->MemoryBitsPerPixel(), 24);
  EXPECT_EQ(picture.AlphaRowPointer(1) - picture.AlphaRowPointer(0), 16384);
  const std::uint8_t* alpha = header->AlphaMemory();
  EXPECT_TRUE(std::all_of(alpha, alpha + 16384 * 512, [](std::uint8_t b) { return b == 0; }));
  // The file line is much wider than the memory row: four samples of two bytes make 8 bytes per
  // pixel, and 16384 * 8 = 131072.
  EXPECT_EQ(picture.GetLineLayout().LineSize, 131072);
  EXPECT_EQ(picture.GetLineLayout().PixelStride, 8);
  // Big-endian width 0x4000 = 16384 and height 0x200 = 512, then depth 16, colour type 6 and three
  // zero method bytes.
  EXPECT_EQ(FrameData(WrittenBy(*header)),
            (Bytes{0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x06, 0x00, 0x00, 0x00}));
}

// A picture whose rows are lent keeps the map's header and layout but no
// memory; pixel access finds none, and it is not written without a source.
TEST(MemoryLayout, LentRowsGiveTheLayoutWithoutMemory) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 16, 16384, 512, TImageMemory::Lent));
  EXPECT_EQ(Order(picture), "IHDR IDAT IEND");
  TChunkIHDR* header = picture.HeaderChunk();
  // Layout values such as height and stride stay available although both memory pointers are null,
  // so callers must test the pointers and not infer memory from the layout.
  EXPECT_TRUE(header->MemoryLayout().Lent);
  EXPECT_EQ(header->MemoryLayout().Height, 512);
  EXPECT_EQ(header->RowStride(), 49152);
  EXPECT_EQ(header->PixelMemory(), nullptr);
  EXPECT_EQ(header->AlphaMemory(), nullptr);
  EXPECT_EQ(picture.RowPointer(3), nullptr);
  EXPECT_EQ(picture.AlphaRowPointer(3), nullptr);
  const std::vector<RgbValue> run(40, 0x204060);
  picture.WritePixel(3, 3, 0xFFFFFF);
  // The run call takes its own route to the rows, so it is checked beside the single pixel call;
  // neither may touch the null row pointer.
  picture.WritePixelRun(0, 3, run);
  EXPECT_EQ(picture.ReadPixel(3, 3), 0u);
  EXPECT_EQ(FrameData(WrittenBy(*header)),
            (Bytes{0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x06, 0x00, 0x00, 0x00}));

  // The same for index runs on a packed 4-bit picture, where the palette exists but there are no
  // samples to look up.
  TPNGPicture indexed;
  ASSERT_TRUE(indexed.CreateImage(ctIndexed, 4, 30, 2, TImageMemory::Lent));
  indexed.WriteIndexRun(0, 0, std::vector<std::uint8_t>(30, 5));
  EXPECT_EQ(indexed.HeaderChunk()->PixelMemory(), nullptr);
  EXPECT_EQ(indexed.ReadPixel(0, 0), 0u);

  TMemoryStream stream;
  // The write fails through its return value, and the reason is read from the stream, not from the
  // picture.
  EXPECT_FALSE(picture.WritePng(stream));
  EXPECT_NE(stream.Error().find("no source to lend them"), std::string::npos) << stream.Error();
}

// LineSize is the bytes of one file line without its filter byte, rounded up: 5 pixels at 4 bits
// are 20 bits, so 3 bytes. PixelStride is whole bytes per pixel and never falls below 1 in these
// cases, even at 1 bit. Here 16-bit samples count two bytes each, unlike in memory.
TEST(LineLayout, ByColourTypeAndHeaderBitDepth) {
  struct Case {
    int ColorType, BitDepth, LineSize, PixelStride;
  };
  // Width 5 throughout.
  for (const Case& c : {Case{0, 1, 1, 1}, Case{0, 4, 3, 1}, Case{0, 8, 5, 1}, Case{0, 16, 10, 2}, Case{2, 8, 15, 3},
                        Case{2, 16, 30, 6}, Case{3, 1, 1, 1}, Case{3, 8, 5, 1}, Case{4, 8, 10, 2},
                        Case{4, 16, 20, 4}, Case{6, 8, 20, 4}, Case{6, 16, 40, 8}}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(c.ColorType, c.BitDepth, 5, 1));
    EXPECT_EQ(picture.GetLineLayout().LineSize, c.LineSize) << c.ColorType << "/" << c.BitDepth;
    EXPECT_EQ(picture.GetLineLayout().PixelStride, c.PixelStride) << c.ColorType << "/" << c.BitDepth;
  }
}

TEST(Palettes, GreyRampsFollowTheBitDepthAndTheInputTable) {
  struct Case {
    int BitDepth, Count, Step;
  };
  // Step is 255 / (Count - 1), so the ramp ends exactly at white: 255 / 15 = 17. Depth 2 shares
  // the 16-entry ramp because it is held as 4.
  for (const Case& c : {Case{1, 2, 255}, Case{2, 16, 17}, Case{4, 16, 17}, Case{8, 256, 1}, Case{16, 256, 1}}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctGreyscale, c.BitDepth, 1, 1));
    const TChunkIHDR* header = picture.HeaderChunk();
    ASSERT_EQ(header->Palette()->Count(), c.Count);
    for (int i = 0; i < c.Count; ++i) {
      const auto level = static_cast<std::uint8_t>(i * c.Step);
      EXPECT_EQ(header->Palette()->EntryAt(i), MakeRgb(level, level, level));
      const TRgbQuad& entry = header->ColourTable[static_cast<std::size_t>(i)];
      EXPECT_EQ(entry.Red, level);
      EXPECT_EQ(entry.Green, level);
      EXPECT_EQ(entry.Blue, level);
    }
    // Entries past the ramp stay zero in the 256-entry colour table, so an index out of range
    // reads as black.
    for (std::size_t i = static_cast<std::size_t>(c.Count); i < 256; ++i) EXPECT_EQ(header->ColourTable[i].Red, 0);
  }

  TPNGPicture inverted;
  for (int i = 0; i < 256; ++i) inverted.InputTable[i] = static_cast<std::uint8_t>(255 - i);
  // The header chunk is added by hand because CreateImage starts from an empty picture and would
  // not keep the inverted table. Level 17 of the 4-bit ramp then becomes 255 - 17 = 238.
  inverted.Chunks.AddChunk<TChunkIHDR>();
  const TColourPalette ramp = inverted.HeaderChunk()->MakeGreyPalette(4);
  EXPECT_EQ(ramp.EntryAt(0), MakeRgb(255, 255, 255));
  EXPECT_EQ(ramp.EntryAt(1), MakeRgb(238, 238, 238));
}

TEST(Palettes, HalftoneCutsToBlackAndWhiteThenSixteenColours) {
  const TColourPalette halftone = HalftonePalette();
  EXPECT_EQ(halftone.Count(), 256);
  // Smaller palettes are the first entries of the full one, which is why black and white must come
  // first. Depth 2 would break the 1 << depth count, being held as 4.
  for (int depth : {1, 4, 8}) {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctIndexed, depth, 1, 1));
    const TColourPalette* palette = picture.HeaderChunk()->Palette();
    ASSERT_EQ(palette->Count(), 1 << depth);
    for (int i = 0; i < palette->Count(); ++i) EXPECT_EQ(palette->EntryAt(i), halftone.EntryAt(i));
  }
  EXPECT_EQ(halftone.EntryAt(0), MakeRgb(0, 0, 0));
  EXPECT_EQ(halftone.EntryAt(1), MakeRgb(255, 255, 255));
}

TEST(Palettes, NearestIndexFindsExactColoursAndBreaksTiesLow) {
  const TColourPalette halftone = HalftonePalette();
  for (int i = 0; i < halftone.Count(); ++i) {
    const RgbValue colour = halftone.EntryAt(i);
    // Compares colours, not indexes, because the palette may hold a colour twice; the search then
    // gives the lower index, which the next check allows.
    EXPECT_EQ(halftone.EntryAt(halftone.NearestIndex(colour)), colour);
    EXPECT_LE(halftone.NearestIndex(colour), i);
  }
  const TColourPalette pair({MakeRgb(0, 0, 0), MakeRgb(100, 0, 0), MakeRgb(50, 0, 0)});
  // 74 is 24 away from 50 and 26 away from 100, so the last entry wins although it is not in order
  // of brightness.
  EXPECT_EQ(pair.NearestIndex(MakeRgb(74, 0, 0)), 2);
  EXPECT_EQ(pair.NearestIndex(MakeRgb(25, 0, 0)), 0);  // as near to 0 as to 50: the lower index
  // The top byte of a colour value takes no part in the distance, so setting it changes nothing.
  EXPECT_EQ(pair.NearestIndex(MakeRgb(25, 0, 0) | 0xFF000000u), 0);
  // An empty palette answers 0, which is not a valid index into it; callers must check the count
  // themselves.
  EXPECT_EQ(TColourPalette().NearestIndex(0xFFFFFF), 0);
}

TEST(HeaderChunk, WritesThirteenBytesWithThePicturesInterlaceMode) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscale, 2, 20, 70000));
  picture.InterlaceMode = 1;
  TChunkIHDR* header = picture.HeaderChunk();
  const auto frames = ReadChunkFrames(WrittenBy(*header), 0).Frames;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Type, "IHDR");
  EXPECT_TRUE(frames[0].CrcMatches);
  // Width 20 is 0x14 and height 70000 is 0x11170. The depth byte is 4 for the requested 2, and the
  // final 1 comes from the picture's InterlaceMode.
  EXPECT_EQ(frames[0].Data, (Bytes{0x00, 0x00, 0x00, 0x14, 0x00, 0x01, 0x11, 0x70, 4, 0, 0, 0, 1}));
  // Interlacing is taken from the picture at write time, and the record itself is left at 0.
  EXPECT_EQ(header->HeaderRecord.InterlaceMethod, 0);

  header->HeaderRecord.BitDepth = 2;  // a record that says 2 is written, and kept, as 4
  // Index 8 is the depth byte, straight after the two four-byte sizes.
  EXPECT_EQ(FrameData(WrittenBy(*header))[8], 4);
  EXPECT_EQ(header->HeaderRecord.BitDepth, 4);
}

// The target starts with another size, type and depth and with no alpha, so the copy has to
// replace its memory and not merely fill it. Grey memory keeps one sample per pixel, so the
// written (77, 0, 0) reads back as (77, 77, 77).
TEST(HeaderChunk, CopyFromTakesRecordMemoryAndPalette) {
  TPNGPicture source;
  ASSERT_TRUE(source.CreateImage(ctGreyscaleAlpha, 8, 3, 2));
  source.WritePixel(2, 1, MakeRgb(77, 0, 0));
  source.AlphaRowPointer(1)[2] = 200;
  TPNGPicture target;
  ASSERT_TRUE(target.CreateImage(ctTrueColour, 16, 9, 9));
  target.HeaderChunk()->CopyFrom(*source.HeaderChunk());
  EXPECT_EQ(target.Width(), 3);
  EXPECT_EQ(target.HeaderChunk()->HeaderRecord.ColorType, 4);
  EXPECT_EQ(target.ReadPixel(2, 1), MakeRgb(77, 77, 77));
  EXPECT_EQ(target.AlphaRowPointer(1)[2], 200);
  // Each header needs a block of its own; a shared one would let writes to one picture show up in
  // the other.
  EXPECT_NE(target.HeaderChunk()->PixelMemory(), source.HeaderChunk()->PixelMemory());
  EXPECT_EQ(target.HeaderChunk()->Palette()->Count(), 256);
  EXPECT_EQ(target.HeaderChunk()->ColoursUsed, 256);
}

TEST(WritePng, SignatureThenEveryChunkInListOrder) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 4, 4));
  // Added last, yet it ends up between IHDR and IDAT: AddChunk places the chunk where the format
  // wants it, and writing simply follows the list.
  picture.Chunks.AddChunk<TChunkgAMA>();
  const Bytes bytes = Written(picture);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_TRUE(std::equal(std::begin(kPngSignature), std::end(kPngSignature), bytes.begin()));
  std::string types;
  for (const auto& frame : ReadChunkFrames(bytes).Frames) {
    types += frame.Type + " ";
    EXPECT_TRUE(frame.CrcMatches) << frame.Type;
  }
  EXPECT_EQ(types, "IHDR gAMA IDAT IEND ");
  EXPECT_EQ(Written(picture), bytes);  // writing changes nothing
}

TEST(WritePng, WithoutAHeaderAtEntryZeroTheImageDataWritesNothing) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 4, 4));
  TChunk* data = picture.Chunks.FindChunk<TChunkIDAT>();
  // Moves the image data in front of the header. IDAT finds no header at entry 0 and emits
  // nothing, while the other chunks are still written, so the result has a header but no image
  // data.
  picture.Chunks.InsertAt(picture.Chunks.Detach(data), 0);
  std::string types;
  for (const auto& frame : ReadChunkFrames(Written(picture)).Frames) types += frame.Type + " ";
  EXPECT_EQ(types, "IHDR IEND ");
}

TEST(WritePngFile, ReplacesAnExistingFileWholly) {
  TTempDir dir;
  const std::string path = dir.File("out.png");
  // The old file is far longer than the new one, so bytes left over from it would show in the
  // comparison below.
  WriteFileContents(path, std::string(100000, 'x'));
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscale, 1, 3, 3));
  const TResult<void> written = picture.WritePngFile(path);
  EXPECT_TRUE(written) << written.Cause();
  EXPECT_EQ(ReadFileBytes(path), Written(picture));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
}

// Makes one file step fail at a time, from creating the new file to renaming it. Whichever step
// fails, the old content must survive and the directory must hold only the original name.
TEST(WritePngFile, AFailedWriteLeavesTheOldFileAndNoTemporary) {
  for (TFault failing : {TFault::FileCreate, TFault::FileWrite, TFault::FileClose, TFault::FileRename}) {
    TTempDir dir;
    const std::string path = dir.File("out.png");
    WriteFileContents(path, "old");
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 40, 40));
    SetFaultHook([failing](TFault op) { return op == failing; });
    const TResult<void> written = picture.WritePngFile(path);
    // Cleared before the assertion below, which returns from the test on failure and would
    // otherwise leave the hook set for later tests.
    SetFaultHook(nullptr);
    ASSERT_FALSE(written) << static_cast<int>(failing);
    EXPECT_FALSE(written.Cause().empty());
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
  }
}

TEST(WritePngFile, AMissingDirectoryIsReported) {
  TTempDir dir;
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 1, 1));
  const TResult<void> written = picture.WritePngFile(dir.File("no/such/dir.png"));
  ASSERT_FALSE(written);
  EXPECT_FALSE(written.Cause().empty());
  // Missing parent directories are not created along the way.
  EXPECT_TRUE(dir.Names().empty());
}

// Through a stream of the caller's, which then tells a folder that refuses
// new files from any other failure.
TEST(WritePngFile, IntoAStreamOfTheCallers) {
  TTempDir dir;
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 1, 1));
  {
    TReplaceFileStream file(dir.File("no/such/dir.png"));
    EXPECT_FALSE(picture.WritePngFile(file));
    // A missing folder is a failure, but not a refusal to create files, so the caller can tell the
    // two apart.
    EXPECT_FALSE(file.CreateRefused());
  }
  TReplaceFileStream file(dir.File("out.png"));
  const TResult<void> written = picture.WritePngFile(file);
  EXPECT_TRUE(written) << written.Cause();
  EXPECT_EQ(ReadFileBytes(dir.File("out.png")), Written(picture));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
}

}  // namespace
}  // namespace zarquex
