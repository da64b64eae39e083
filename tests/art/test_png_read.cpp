// Pictures of every colour type and bit depth, made by hand chunk by
// chunk, read as 8-bit RGBA; and the files that are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "art/png_read.h"
#include "tests/support/png_frames.h"

namespace zarquex {
namespace {

using testsupport::TBytes;

// Builds PNG files in memory and checks what the reader makes of them. A TPngMade describes a
// picture by its packed samples; MakePng wraps it in signature, header, optional palette and
// transparency, compressed rows and end chunk, writing numbers with the high byte first as PNG
// wants. One test compares size and pixels for each kind of picture, the other damages or shortens
// a good file and checks how the refusal begins.
void BE32(TBytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

struct TPngMade {
  int ColourType;
  int Depth;
  int Width, Height;
  // The length must be a multiple of Height, because MakePng divides it to find the bytes of a
  // row. Rows that do not fill their last byte carry padding bits.
  TBytes Rows;  // each row's packed samples, without a filter byte
  // Red, green and blue of each entry in turn; left empty, no PLTE chunk is written.
  TBytes Palette = {};
  // The meaning hangs on the colour type: one alpha byte per palette entry for type 3, one 16-bit
  // sample for grey, three of them for RGB. Left empty, no tRNS chunk is written.
  TBytes Transparency = {};
};

TBytes MakePng(const TPngMade& made) {
  TBytes png(std::begin(testsupport::kPngSignature), std::end(testsupport::kPngSignature));
  const auto add = [&](const std::string& type, const TBytes& data) {
    const TBytes frame = testsupport::MakeChunkFrame(type, data);
    png.insert(png.end(), frame.begin(), frame.end());
  };
  TBytes header;
  BE32(header, std::uint32_t(made.Width));
  BE32(header, std::uint32_t(made.Height));
  // The three zeros are the compression method, the filter method and no interlacing, which bring
  // the header to its 13 bytes.
  header.insert(header.end(), {std::uint8_t(made.Depth), std::uint8_t(made.ColourType), 0, 0, 0});
  add("IHDR", header);
  // PNG fixes this order: PLTE before tRNS, and both before IDAT.
  if (!made.Palette.empty()) add("PLTE", made.Palette);
  if (!made.Transparency.empty()) add("tRNS", made.Transparency);
  const std::size_t rowBytes = made.Rows.size() / std::size_t(made.Height);
  TBytes raw;
  for (int y = 0; y < made.Height; ++y) {
    // Filter type 0 in front of each row: the bytes that follow stand as they are.
    raw.push_back(0);
    raw.insert(raw.end(), made.Rows.begin() + std::ptrdiff_t(rowBytes * std::size_t(y)),
               made.Rows.begin() + std::ptrdiff_t(rowBytes * std::size_t(y + 1)));
  }
  // Goes in as the room available and comes back from compress as the length used, so the buffer
  // is trimmed afterwards.
  uLongf size = compressBound(uLong(raw.size()));
  TBytes packed(size);
  EXPECT_EQ(compress(packed.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
  packed.resize(size);
  add("IDAT", packed);
  add("IEND", {});
  return png;
}

TEST(ReadPngRgba8, EveryColourTypeAndDepthComesOutAsEightBitRgba) {
  struct Case {
    const char* what;
    TPngMade made;
    TBytes rgba;  // of the pixels left to right, top to bottom
  };
  // Samples of 16 bits are cut, not rounded: 0x12FF gives 0x12. Grey of 2 bits is multiplied by
  // 85, so 0x1B, which is 0, 1, 2, 3, gives 0, 85, 170, 255. In the 1-bit palette picture 0x40 is
  // a row of indices 0, 1 and 0x80 a row of 1, 0.
  const Case cases[] = {
      {"RGBA 8", {6, 8, 2, 1, {224, 96, 0, 255, 1, 2, 3, 0}}, {224, 96, 0, 255, 1, 2, 3, 0}},
      {"RGBA 16: the high byte of each sample",
       {6, 16, 2, 1, {0xE0, 0xE0, 0x60, 0x60, 0x12, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
       {224, 96, 0x12, 255, 0, 0, 0, 0}},
      {"RGB 8 with a transparent colour",
       {2, 8, 2, 1, {0, 224, 0, 0, 224, 32}, {}, {0, 0, 0, 224, 0, 0}},
       {0, 224, 0, 0, 0, 224, 32, 255}},
      {"RGB 16", {2, 16, 1, 1, {0xA0, 0x00, 0x40, 0xFF, 0x00, 0x01}}, {160, 64, 0, 255}},
      {"palette 4 with the first entry transparent",
       {3, 4, 3, 1, {0x01, 0x20}, {0, 0, 0, 224, 0, 0, 0, 32, 64}, {0}},
       {0, 0, 0, 0, 224, 0, 0, 255, 0, 32, 64, 255}},
      {"palette 1, no transparency", {3, 1, 2, 2, {0x40, 0x80}, {1, 2, 3, 4, 5, 6}}, {1, 2, 3, 255, 4, 5, 6, 255, 4, 5, 6, 255, 1, 2, 3, 255}},
      {"palette 8 with tRNS shorter than the palette",
       {3, 8, 2, 1, {1, 0}, {10, 20, 30, 40, 50, 60}, {128}},
       {40, 50, 60, 255, 10, 20, 30, 128}},
      {"grey 8 with a transparent grey", {0, 8, 2, 1, {96, 0}, {}, {0, 0}}, {96, 96, 96, 255, 0, 0, 0, 0}},
      {"grey 2, scaled to 8 bits", {0, 2, 4, 1, {0x1B}}, {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
      {"grey and alpha 16", {4, 16, 1, 1, {0x80, 0x7F, 0xFF, 0x00}}, {0x80, 0x80, 0x80, 0xFF}},
  };
  for (const Case& c : cases) {
    const TBytes png = MakePng(c.made);
    const TResult<TPngSize> size = ReadPngSize(png);
    ASSERT_TRUE(size.Ok()) << c.what << ": " << size.Cause();
    EXPECT_EQ(size->Width, std::uint32_t(c.made.Width));
    EXPECT_EQ(size->Height, std::uint32_t(c.made.Height));
    const TResult<TRgbaImage> image = ReadPngRgba8(png, 1000);
    ASSERT_TRUE(image.Ok()) << c.what << ": " << image.Cause();
    EXPECT_EQ(image->Width, c.made.Width) << c.what;
    EXPECT_EQ(image->Height, c.made.Height) << c.what;
    EXPECT_EQ(image->Pixels, c.rgba) << c.what;
  }
}

TEST(ReadPngRgba8, RefusesWhatIsNoWholePngAndPicturesTooLarge) {
  // Exactly 10000 pixels: a limit of 10000 must let it through and 9999 must not, so the limit
  // itself is allowed.
  const TBytes good = MakePng({6, 8, 100, 100, TBytes(100 * 100 * 4, 7)});
  ASSERT_TRUE(ReadPngRgba8(good, 10000).Ok());
  TBytes badCrc = good;
  // The end chunk takes the last 12 bytes and IDAT's checksum the 4 before them, so the flipped
  // bit lies in the last 4 bytes of the compressed data and the chunk's checksum no longer fits.
  badCrc[badCrc.size() - 20] ^= 1;  // inside IDAT's checksum or data
  TBytes cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
  // 8 bytes of signature and 25 of header chunk (length 4, type 4, data 13, checksum 4), so the
  // file ends right after IHDR.
  TBytes noIdat(good.begin(), good.begin() + 33);
  const std::string text = "GIMP Palette\n";
  struct Case {
    const char* what;
    TBytes bytes;
    std::uint64_t maxPixels;
    std::string cause;  // the start of it
  };
  const Case cases[] = {
      {"a text file", TBytes(text.begin(), text.end()), 10000, "not a PNG picture that can be read: "},
      {"nothing", {}, 10000, "not a PNG picture that can be read: "},
      {"a damaged checksum", badCrc, 10000, "not a PNG picture that can be read: "},
      {"cut short", cut, 10000, "not a PNG picture that can be read: "},
      {"no image data", noIdat, 10000, "not a PNG picture that can be read: "},
      {"more pixels than asked for", good, 9999, "a picture of 100 x 100 pixels, more than the 9999 read"},
  };
  for (const Case& c : cases) {
    const TResult<TRgbaImage> image = ReadPngRgba8(c.bytes, c.maxPixels);
    ASSERT_FALSE(image.Ok()) << c.what;
    EXPECT_TRUE(image.Cause().starts_with(c.cause)) << c.what << ": " << image.Cause();
    // A cause ending in a colon and a space is only a lead-in, so something must follow it; the
    // size refusal is complete in itself.
    if (c.cause.ends_with(": ")) {
      EXPECT_GT(image.Cause().size(), c.cause.size()) << c.what << ": the decoder's words";
    }
  }
}

}  // namespace
}  // namespace zarquex
