// Pictures written through TPNGPicture and read back by libpng: every
// accepted colour type and bit depth, interlaced and not, under several
// filter sets. Each decoded pixel must be what WritePixel stored.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pngwriter/pngwriter.h"
#include "tests/pngwriter/picture_output.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"

namespace zarquex {
namespace {

using testing::Written;
using testsupport::DecodePng;
using testsupport::Inflate;
using testsupport::ReadChunkFrames;
using testsupport::TDecodedPng;
using Bytes = std::vector<std::uint8_t>;

// Depends on nothing but its arguments, so painting and checking can each work out the same pixel
// without keeping a copy. The products wrap modulo 2^32, which is well defined for unsigned
// values.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + salt) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  return h ^ (h >> 13);
}

std::uint8_t Byte(std::uint32_t v) { return static_cast<std::uint8_t>(v); }

// What one pixel of a case is given: its colour, and its alpha byte.
struct TPixel {
  RgbValue Colour;
  // Filled in for each format, though it is stored only where the picture has alpha rows.
  std::uint8_t Alpha;
};

// A colour the picture stores exactly: a grey of the ramp, a palette entry,
// or (true colour, grey + alpha) any colour at all.
TPixel PixelFor(const TPNGPicture& picture, std::int32_t x, std::int32_t y) {
  const TChunkIHDR& header = *picture.HeaderChunk();
  const std::uint32_t h = Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 7);
  // A different salt from the colour's keeps alpha from simply following the colour, so a mix-up
  // of channels is noticed.
  const std::uint8_t alpha = Byte(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 99));
  // Grey + alpha is kept out of this branch: its level is taken straight from red, so any colour
  // will do. The others need a colour from the palette, or WritePixel would round it to the
  // nearest and the comparison would fail.
  if (header.UsesPalette() && header.HeaderRecord.ColorType != 4) {
    const TColourPalette& palette = *header.Palette();
    return {palette.EntryAt(static_cast<std::int32_t>(h % static_cast<std::uint32_t>(palette.Count()))), alpha};
  }
  return {MakeRgb(Byte(h), Byte(h >> 8), Byte(h >> 16)), alpha};
}

// WritePixel leaves alpha alone, so it is set through its own row pointer, which is null for
// formats without alpha.
void Paint(TPNGPicture& picture) {
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    std::uint8_t* alpha = picture.AlphaRowPointer(y);
    for (std::int32_t x = 0; x < picture.Width(); ++x) {
      const TPixel pixel = PixelFor(picture, x, y);
      picture.WritePixel(x, y, pixel.Colour);
      if (alpha != nullptr) alpha[x] = pixel.Alpha;
    }
  }
}

// An 8-bit value as a sample of the file's bit depth: 16-bit samples carry
// the byte twice, lower depths the index of a ramp level.
unsigned Widened(std::uint8_t value, int bitDepth) {
  // 257 is 0x101, so 0xAB becomes 0xABAB.
  if (bitDepth == 16) return value * 257u;
  if (bitDepth == 8) return value;
  // At 4 bits the levels are 255 / 15 = 17 apart, so 51 gives 3; at 1 bit 255 gives 1. The
  // division is exact only for ramp levels, which is what PixelFor hands out for grey.
  return value / (255u / ((1u << bitDepth) - 1));
}

// Works out each pixel again with PixelFor, so the picture must have been filled by Paint and its
// palette left unchanged since. The depth is taken from the decoded file, because a picture asked
// for at 2 bits is written at 4.
void ExpectSamePixels(const TPNGPicture& picture, const TDecodedPng& png) {
  const TChunkIHDR& header = *picture.HeaderChunk();
  const int type = header.HeaderRecord.ColorType;
  const int depth = png.BitDepth;
  int mismatches = 0;
  for (std::int32_t y = 0; y < picture.Height(); ++y) {
    for (std::int32_t x = 0; x < picture.Width(); ++x) {
      const TPixel pixel = PixelFor(picture, x, y);
      const auto px = static_cast<std::uint32_t>(x), py = static_cast<std::uint32_t>(y);
      std::vector<unsigned> expected, got;
      switch (type) {
        case 0:
          expected = {Widened(RedOf(pixel.Colour), depth)};
          got = {png.Sample(px, py, 0)};
          break;
        case 3: {
          // Compared by colour rather than by index, since the index is not known here. An index
          // past the decoded palette is replaced by a filler value instead of being looked up.
          const unsigned index = png.Sample(px, py, 0);
          expected = {pixel.Colour};
          got = {index < png.Palette.size() ? png.Palette[index] : 0xFFFFFFFFu};
          break;
        }
        case 4:
          expected = {Widened(RedOf(pixel.Colour), depth), Widened(pixel.Alpha, depth)};
          got = {png.Sample(px, py, 0), png.Sample(px, py, 1)};
          break;
        default:
          expected = {Widened(RedOf(pixel.Colour), depth), Widened(GreenOf(pixel.Colour), depth),
                      Widened(BlueOf(pixel.Colour), depth)};
          got = {png.Sample(px, py, 0), png.Sample(px, py, 1), png.Sample(px, py, 2)};
          if (type == 6) {
            expected.push_back(Widened(pixel.Alpha, depth));
            got.push_back(png.Sample(px, py, 3));
          }
          break;
      }
      // The counter goes up only for a mismatch, and for each one, but just the first three are
      // printed; the total is checked at the end.
      if (expected != got && ++mismatches <= 3) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

struct TFormat {
  int ColorType, BitDepth;
};
constexpr TFormat kFormats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
// Bit n stands for PNG filter type n: 0x14 has bits 2 and 4 set, Up and Paeth.
constexpr std::uint8_t kFilterSets[] = {0x00, 0x01, 0x02, 0x14, 0x1F};  // {}, {None}, {Sub}, {Up, Paeth}, all
struct TSize {
  std::int32_t Width, Height;
};
// 13 x 11 fills no whole number of bytes at low depths. The narrow and the flat picture leave some
// interlace passes without pixels: one column never reaches the pass that starts at column 4, one
// row never the pass that starts at row 4.
constexpr TSize kSizes[] = {{13, 11}, {1, 5}, {6, 1}};

TEST(RoundTrip, LibpngReadsBackWhatWritePixelStored) {
  for (const TFormat& format : kFormats) {
    for (const TSize& size : kSizes) {
      TPNGPicture picture;
      ASSERT_TRUE(picture.CreateImage(format.ColorType, format.BitDepth, size.Width, size.Height));
      // Painted once for all the saves below, so a save that altered the pixels would make a later
      // combination fail.
      Paint(picture);
      for (std::uint8_t interlace : {std::uint8_t{0}, std::uint8_t{1}}) {
        for (std::uint8_t filters : kFilterSets) {
          SCOPED_TRACE(::testing::Message() << "type " << format.ColorType << " depth " << format.BitDepth << " size "
                                            << size.Width << "x" << size.Height << " interlace " << int{interlace}
                                            << " filters 0x" << std::hex << int{filters});
          picture.InterlaceMode = interlace;
          picture.FilterSet = filters;
          const TDecodedPng png = DecodePng(Written(picture));
          ASSERT_TRUE(png.Ok) << png.Error;
          EXPECT_EQ(png.Width, static_cast<std::uint32_t>(size.Width));
          EXPECT_EQ(png.Height, static_cast<std::uint32_t>(size.Height));
          EXPECT_EQ(png.ColorType, format.ColorType);
          // Two bits are accepted but written as four, so the palette checked below then has 16
          // entries rather than 4.
          EXPECT_EQ(png.BitDepth, format.BitDepth == 2 ? 4 : format.BitDepth);
          EXPECT_EQ(png.Interlace, interlace);
          if (format.ColorType == 3) {
            EXPECT_EQ(png.Palette.size(), 1u << png.BitDepth);
          }
          ExpectSamePixels(picture, png);
        }
      }
    }
  }
}

TEST(RoundTrip, AncillaryChunksDoNotDisturbTheImage) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctIndexed, 8, 9, 7));
  Paint(picture);
  picture.Chunks.AddChunk<TChunkgAMA>()->AssignGamma(45455);
  picture.Chunks.AddChunk<TChunkpHYs>()->UnitSpecifier = 1;
  // Transparency for the first palette entries. The comparison for palette pictures looks at
  // colours alone, so these bytes do not affect it.
  picture.Chunks.AddChunk<TChunktRNS>()->SetDataSize(4);
  auto* time = picture.Chunks.AddChunk<TChunktIME>();
  time->Year = 2012;
  time->Month = 11;
  time->Day = 27;
  auto* text = picture.Chunks.AddChunk<TChunkzTXt>();
  text->Keyword = "Comment";
  text->Text = "drawn by zarquex";
  picture.Chunks.AddChunk<TChunktEXt>()->Keyword = "Title";
  const TDecodedPng png = DecodePng(Written(picture));
  ASSERT_TRUE(png.Ok) << png.Error;
  ExpectSamePixels(picture, png);
}

TEST(RoundTrip, IdatChunksAreFullSizeButTheLast) {
  struct Case {
    int ColorType, BitDepth, Width, Height;
    std::int32_t ChunkSize;
    unsigned Threads;
  };
  // Chunk sizes run from 65535 down to 7 bytes, so the stream is cut both rarely and very often,
  // at points unrelated to scanlines.
  for (const Case& c : {Case{6, 16, 64, 48, 65535, 1}, Case{6, 16, 300, 120, 65535, 1}, Case{2, 8, 40, 40, 100, 1},
                        Case{6, 8, 70, 50, 1000, 0}, Case{0, 1, 37, 20, 7, 1}}) {
    SCOPED_TRACE(::testing::Message() << "type " << c.ColorType << " size " << c.Width << "x" << c.Height
                                      << " chunks of " << c.ChunkSize);
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(c.ColorType, c.BitDepth, c.Width, c.Height));
    Paint(picture);  // noise: the stream stays big
    picture.IdatChunkSize = c.ChunkSize;
    picture.CompressionThreads = c.Threads;
    const Bytes bytes = Written(picture);
    const auto frames = ReadChunkFrames(bytes);
    ASSERT_EQ(frames.Error, "");
    const auto run = testsupport::JoinIdatRun(frames.Frames);
    ASSERT_EQ(run.Error, "");
    EXPECT_EQ(testsupport::IdatSizeFault(run, std::size_t(c.ChunkSize)), "");
    const auto scanlines = Inflate(run.Stream);
    EXPECT_TRUE(scanlines.Complete) << scanlines.Error;
    // Each scanline is its filter type byte followed by the packed samples: 40 RGB pixels make 1 +
    // 120 bytes, and 40 such rows 4840.
    EXPECT_EQ(scanlines.Data.size(),
              std::size_t(c.Height) * std::size_t(1 + picture.GetLineLayout().LineSize));
    const TDecodedPng png = DecodePng(bytes);
    ASSERT_TRUE(png.Ok) << png.Error;
    ExpectSamePixels(picture, png);
  }
}

TEST(RoundTrip, TheMapPicture) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 16, 16384, 512));
  picture.DeflateLevel = 9;
  // An empty filter set gives filter type None, so the scanlines further down hold the samples as
  // they are and can be compared directly.
  picture.FilterSet = 0;
  picture.CompressionThreads = 0;
  // The only pixel that is set; the rest stay transparent black.
  picture.WritePixel(5, 3, MakeRgb(224, 32, 0));
  picture.AlphaRowPointer(3)[5] = 255;
  const Bytes bytes = Written(picture);
  const auto frames = ReadChunkFrames(bytes).Frames;
  // Header, at least one data chunk and the end chunk; front() and back() below rely on there
  // being frames.
  ASSERT_GE(frames.size(), 3u);
  EXPECT_EQ(frames.front().Type, "IHDR");
  // Width 0x4000 is 16384 and height 0x200 is 512, both big-endian; then depth 16, colour type 6,
  // and zeros for compression, filter method and no interlacing.
  EXPECT_EQ(frames.front().Data, (Bytes{0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x06, 0x00, 0x00, 0x00}));
  EXPECT_EQ(frames.back().Type, "IEND");
  Bytes stream;
  for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
    EXPECT_EQ(frames[i].Type, "IDAT");
    EXPECT_TRUE(frames[i].CrcMatches);
    // The last data chunk, at size() - 2, is let off, as it holds whatever remains.
    if (i + 2 < frames.size()) {
      EXPECT_EQ(frames[i].Data.size(), 65535u);
    }
    stream.insert(stream.end(), frames[i].Data.begin(), frames[i].Data.end());
  }
  const auto inflated = Inflate(stream);
  EXPECT_TRUE(inflated.Complete) << inflated.Error;
  const Bytes& scanlines = inflated.Data;
  // A row is 16384 pixels of 8 bytes plus the filter byte, 131073 in all. This must hold before
  // the offsets below are used.
  ASSERT_EQ(scanlines.size(), 512u * 131073u);
  const std::size_t row3 = 3 * 131073u;
  EXPECT_EQ(scanlines[row3], 0);  // filter type None
  // Skips the filter byte and five pixels of 8 bytes, so it covers bytes 41 to 48 of the row. Each
  // sample is its byte doubled: 224 is 0xE0 and becomes E0 E0.
  const Bytes pixel(scanlines.begin() + static_cast<std::ptrdiff_t>(row3 + 1 + 5 * 8),
                    scanlines.begin() + static_cast<std::ptrdiff_t>(row3 + 1 + 6 * 8));
  EXPECT_EQ(pixel, (Bytes{0xE0, 0xE0, 0x20, 0x20, 0x00, 0x00, 0xFF, 0xFF}));
  // The pixel just to the left, column 4, shows that the write did not spill over.
  const Bytes transparent(scanlines.begin() + static_cast<std::ptrdiff_t>(row3 + 1 + 4 * 8),
                          scanlines.begin() + static_cast<std::ptrdiff_t>(row3 + 1 + 5 * 8));
  EXPECT_EQ(transparent, Bytes(8, 0));
}

}  // namespace
}  // namespace zarquex
