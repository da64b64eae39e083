/*
 * Checks what the gamma, size, time, text, transparency and palette chunks write as their data.
 * Most tests set a chunk's fields, write it to memory with WrittenBy, strip the frame with
 * FrameData and compare the rest with expected bytes; compressed text goes on through Parse, which
 * inflates it. Chunks made with a null picture stand alone, while tests that need a header, a
 * compression level or an output table create a TPNGPicture first and use a chunk from its list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pngwriter/pngwriter.h"
#include "tests/pngwriter/picture_output.h"
#include "tests/support/bytes.h"
#include "tests/support/png_frames.h"

namespace zarquex {
namespace {

using testing::WrittenBy;
using testsupport::FrameData;
using testsupport::Inflate;
using testsupport::ReadChunkFrames;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What a chunk writes as its data, and what a copy of it made by CopyFrom
// writes.
struct TWrittenAndCopied {
  Bytes Written, Copied;
};
// The copy is made before either chunk is written, so nothing that writing does to the source can
// reach it. It starts with a null picture and its default fields, so whatever else it writes must
// have come through CopyFrom.
template <class T>
TWrittenAndCopied WriteAndCopy(T& chunk) {
  T copy(nullptr);
  copy.CopyFrom(chunk);
  return {FrameData(WrittenBy(chunk)), FrameData(WrittenBy(copy))};
}

// The chunks of fixed fields write each field big-endian, and a copy
// carries every field.
TEST(FixedFieldChunks, WriteTheirFieldsBigEndianAndCopiesCarryThem) {
  // Left untouched, so that its row shows the value a new chunk starts with.
  TChunkgAMA freshGamma(nullptr);
  TChunkgAMA gamma(nullptr);
  gamma.AssignGamma(45455);
  TChunkpHYs size(nullptr);
  size.PixelsPerUnitX = 2835;
  size.PixelsPerUnitY = 0xFFFFFFFF;
  size.UnitSpecifier = 1;
  TChunktIME time(nullptr);
  time.Year = 2012;
  time.Month = 11;
  time.Day = 27;
  time.Hour = 10;
  time.Minute = 5;
  time.Second = 30;
  // 45455 is 0xB18F and 2835 is 0x0B13, both padded with leading zeros to four bytes. The year
  // 2012 is 0x07DC and takes two bytes, the five time fields after it one each, which makes seven
  // in all.
  const struct {
    const char* What;
    TWrittenAndCopied Got;
    Bytes Want;
  } cases[] = {
      {"gAMA as made: gamma 1", WriteAndCopy(freshGamma), {0, 0, 0, 1}},
      {"gAMA", WriteAndCopy(gamma), {0x00, 0x00, 0xB1, 0x8F}},
      {"pHYs", WriteAndCopy(size), {0x00, 0x00, 0x0B, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"tIME", WriteAndCopy(time), {0x07, 0xDC, 0x0B, 0x1B, 0x0A, 0x05, 0x1E}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(c.Got.Written, c.Want);
    EXPECT_EQ(c.Got.Copied, c.Want);
  }
}

// Data too short to hold a gamma reads as gamma 1; assigning one makes the
// data whole again.
TEST(Gamma, ReadsBackItsDataAndOneWhenTheDataIsShort) {
  TChunkgAMA gamma(nullptr);
  EXPECT_EQ(gamma.CurrentGamma(), 1u);
  gamma.AssignGamma(45455);
  EXPECT_EQ(gamma.CurrentGamma(), 45455u);
  // Two bytes cannot hold the four-byte value, so reading falls back to 1. AssignGamma must then
  // restore the size as well as the value, or the last check would see a short frame.
  gamma.SetDataSize(2);
  EXPECT_EQ(gamma.CurrentGamma(), 1u);
  gamma.AssignGamma(3);
  EXPECT_EQ(FrameData(WrittenBy(gamma)), (Bytes{0, 0, 0, 3}));
}

TEST(Text, KeywordZeroText) {
  TChunktEXt text(nullptr);
  text.Keyword = "Title";
  text.Text = "abc";
  // The length is passed because the literal holds a zero byte, at which std::string would
  // otherwise stop: 5 for the keyword, 1 for the zero and 3 for the text make 9. The zero is
  // written even when the text is empty, which gives 6.
  EXPECT_EQ(FrameData(WrittenBy(text)), BytesOf(std::string("Title\0abc", 9)));
  text.Text.clear();
  EXPECT_EQ(FrameData(WrittenBy(text)), BytesOf(std::string("Title\0", 6)));
  text.Text = std::string("a\0b", 3);  // any bytes go through
  EXPECT_EQ(FrameData(WrittenBy(text)), BytesOf(std::string("Title\0a\0b", 9)));
}

// zTXt derives from tEXt, and copying has to work both ways: from the derived class into its base
// and from the base into the derived class.
TEST(Text, CopyFromEitherTextClass) {
  TChunkzTXt compressed(nullptr);
  compressed.Keyword = "K";
  compressed.Text = "T";
  TChunktEXt plain(nullptr);
  plain.CopyFrom(compressed);
  EXPECT_EQ(plain.Keyword, "K");
  EXPECT_EQ(plain.Text, "T");
  plain.Text = "U";
  compressed.CopyFrom(plain);
  EXPECT_EQ(compressed.Text, "U");
}

// The data of a zTXt chunk split into keyword, method and the inflated text.
struct TCompressedText {
  std::string Keyword;
  // Stays -1 when the data ends before the method byte, so that missing data cannot pass for
  // method 0.
  int Method = -1;
  std::string Text;
  std::size_t StreamBytes = 0;
  bool Complete = false;
};

TCompressedText Parse(const Bytes& data) {
  TCompressedText out;
  std::size_t zero = 0;
  while (zero < data.size() && data[zero] != 0) ++zero;
  // Both the zero byte and the method byte must be there. Without any zero byte the search stops
  // at data.size(), so this test catches that case too and the defaults are returned.
  if (zero + 2 > data.size()) return out;
  out.Keyword.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(zero));
  out.Method = data[zero + 1];
  const Bytes stream(data.begin() + static_cast<std::ptrdiff_t>(zero + 2), data.end());
  out.StreamBytes = stream.size();
  const testsupport::TInflated text = Inflate(stream);
  out.Complete = text.Complete;
  out.Text.assign(text.Data.begin(), text.Data.end());
  return out;
}

TEST(CompressedText, EmptyTextBecomesOneSpace) {
  TChunkzTXt comment(nullptr);
  comment.Keyword = "Comment";
  // The offset is 0 because no signature stands before a chunk written on its own.
  const auto frames = ReadChunkFrames(WrittenBy(comment), 0).Frames;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].Type, "zTXt");
  EXPECT_TRUE(frames[0].CrcMatches);
  const TCompressedText parsed = Parse(frames[0].Data);
  EXPECT_EQ(parsed.Keyword, "Comment");
  EXPECT_EQ(parsed.Method, 0);
  EXPECT_TRUE(parsed.Complete);
  EXPECT_EQ(parsed.Text, " ");
  // Writing puts the space into the chunk's own field, so it is still there afterwards.
  EXPECT_EQ(comment.Text, " ");
}

TEST(CompressedText, ALongTextIsOneCompleteStream) {
  // Poorly compressible text, so the stream runs over many work buffers.
  std::string text;
  // b % 95 is 0 to 94, so each character is printable ASCII from 32 to 126. One of 95 characters
  // can carry over 6 bits, which leaves deflate little to save.
  for (const std::uint8_t b : testsupport::RandomBytes(20000, 12345)) text += static_cast<char>(32 + b % 95);
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 1, 1));
  auto* chunk = picture.Chunks.AddChunk<TChunkzTXt>();
  chunk->Keyword = "Description";
  chunk->Text = text;
  const TCompressedText parsed = Parse(FrameData(WrittenBy(*chunk)));
  // Makes sure that the stream really is long; a short one would pass the two checks below without
  // testing what the name promises.
  EXPECT_GT(parsed.StreamBytes, 256u * 4);
  EXPECT_TRUE(parsed.Complete);
  EXPECT_EQ(parsed.Text, text);
}

// The level is looked up in the picture at each write and not stored in the chunk: the same chunk
// is written four times here with only DeflateLevel changed in between.
TEST(CompressedText, UsesThePicturesLevelAboveNineAsNine) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 1, 1));
  auto* chunk = picture.Chunks.AddChunk<TChunkzTXt>();
  chunk->Keyword = "k";
  chunk->Text = std::string(1000, 'a');
  picture.DeflateLevel = 1;
  const Bytes fast = FrameData(WrittenBy(*chunk));
  // The data is "k", a zero, the method byte and then the stream, so index 4 is the second byte of
  // the zlib header. Its top two bits tell the level: 00 in 0x01, 11 in 0xDA.
  EXPECT_EQ(fast.at(4), 0x01);  // zlib header: level 1 says "fastest"
  picture.DeflateLevel = 9;
  const Bytes best = FrameData(WrittenBy(*chunk));
  EXPECT_EQ(best.at(4), 0xDA);

  // As the image data reads it: the same bytes as level 9.
  picture.DeflateLevel = 10;
  EXPECT_EQ(FrameData(WrittenBy(*chunk)), best);
  picture.DeflateLevel = 255;
  EXPECT_EQ(FrameData(WrittenBy(*chunk)), best);
}

TEST(Transparency, WritesAsManyTableBytesAsItsDataSize) {
  TChunktRNS transparency(nullptr);
  // Entry i holds 255 - i, so each written byte tells its place in the table; the last of 256 is
  // 0.
  for (int i = 0; i < 256; ++i) transparency.TransparencyTable[i] = static_cast<std::uint8_t>(255 - i);
  transparency.SetDataSize(3);
  EXPECT_EQ(FrameData(WrittenBy(transparency)), (Bytes{255, 254, 253}));
  transparency.SetDataSize(0);
  // A size of 0 still writes a frame: 4 bytes each for length, type and CRC.
  EXPECT_EQ(WrittenBy(transparency).size(), 12u);
  transparency.SetDataSize(256);
  EXPECT_EQ(FrameData(WrittenBy(transparency)).back(), 0);

  transparency.SetDataSize(300);  // beyond the table: the data as it is
  transparency.Data()[299] = 0x77;
  const Bytes big = FrameData(WrittenBy(transparency));
  ASSERT_EQ(big.size(), 300u);
  EXPECT_EQ(big[0], 255);
  // Byte 299 lies past the 256 table entries, so it can only have come from the data.
  EXPECT_EQ(big[299], 0x77);

  TChunktRNS copy(nullptr);
  transparency.SetDataSize(2);
  copy.CopyFrom(transparency);
  EXPECT_EQ(copy.Name(), "tRNS");
  EXPECT_EQ(FrameData(WrittenBy(copy)), (Bytes{255, 254}));
}

// The halftone palette as the file must carry it: the sixteen system
// colours, then the 6 x 6 x 6 cube (blue fastest, steps of 51), then greys
// from 8 to 238 in steps of 10.
TEST(Palette, WritesTheHalftonePaletteThroughTheOutputTable) {
  // Sixteen red, green, blue triples make 48 bytes: the whole palette at 4 bits, and the start of
  // it at 8 bits.
  const Bytes kSixteen = {0,   0,   0,   255, 255, 255, 128, 0,   0,   0,   128, 0,   128, 128, 0,   0,
                          0,   128, 128, 0,   128, 0,   128, 128, 192, 192, 192, 128, 128, 128, 255, 0,
                          0,   0,   255, 0,   255, 255, 0,   0,   0,   255, 255, 0,   255, 0,   255, 255};
  TPNGPicture small;
  ASSERT_TRUE(small.CreateImage(ctIndexed, 4, 2, 2));
  auto* chunk = small.Chunks.FindChunk<TChunkPLTE>();
  EXPECT_EQ(FrameData(WrittenBy(*chunk)), kSixteen);

  TPNGPicture full;
  ASSERT_TRUE(full.CreateImage(ctIndexed, 8, 2, 2));
  const Bytes data = FrameData(WrittenBy(*full.Chunks.FindChunk<TChunkPLTE>()));
  ASSERT_EQ(data.size(), 768u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 48), kSixteen);
  // A cube entry is 16 + 36 * red + 6 * green + blue, each from 0 to 5. Entry 16 + 36 * 4 + 6 * 2
  // + 3 = 175 is therefore 4 * 51, 2 * 51, 3 * 51, or 204, 102, 153. The 24 greys fill 232 to 255,
  // the last being 8 + 23 * 10 = 238.
  const struct {
    int Entry;
    Bytes Rgb;
  } entries[] = {
      {16, {0, 0, 0}},      {17, {0, 0, 51}},    {21, {0, 0, 255}},     {22, {0, 51, 0}},
      {52, {51, 0, 0}},     {16 + 36 * 4 + 6 * 2 + 3, {204, 102, 153}}, {231, {255, 255, 255}},
      {232, {8, 8, 8}},     {233, {18, 18, 18}}, {255, {238, 238, 238}},
  };
  for (const auto& e : entries) {
    const auto at = data.begin() + 3 * e.Entry;
    EXPECT_EQ(Bytes(at, at + 3), e.Rgb) << "entry " << e.Entry;
  }

  for (int i = 0; i < 256; ++i) small.OutputTable[i] = static_cast<std::uint8_t>(i / 2);
  // Cuts the sixteen entries to the first two. Each component passes through OutputTable on its
  // way out, where 255 becomes 255 / 2 = 127.
  chunk->EntryCount = 2;
  EXPECT_EQ(FrameData(WrittenBy(*chunk)), (Bytes{0, 0, 0, 127, 127, 127}));  // black, white halved
}

TEST(Palette, EntryCountZeroTakesTheHeadersCountForGood) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctIndexed, 8, 2, 2));
  auto* chunk = picture.Chunks.FindChunk<TChunkPLTE>();
  chunk->EntryCount = 0;
  picture.HeaderChunk()->ColoursUsed = 5;
  EXPECT_EQ(FrameData(WrittenBy(*chunk)).size(), 15u);
  EXPECT_EQ(chunk->EntryCount, 5);
  // The first write replaced the 0 with the header's 5, so a later change of the header no longer
  // counts and the size stays 5 * 3 = 15.
  picture.HeaderChunk()->ColoursUsed = 7;
  EXPECT_EQ(FrameData(WrittenBy(*chunk)).size(), 15u);

  chunk->EntryCount = 300;  // more than PNG allows: a failed write, nothing written
  TMemoryStream stream;
  // The count has to be checked before the length goes out: the stream is marked as failed yet
  // holds no byte of a half-written frame.
  EXPECT_FALSE(chunk->WriteChunk(stream));
  EXPECT_TRUE(stream.Failed());
  EXPECT_EQ(stream.Size(), 0u);

  // CopyFrom takes the count as it stands, even one that a write refuses.
  TChunkPLTE copy(nullptr);
  copy.CopyFrom(*chunk);
  EXPECT_EQ(copy.EntryCount, 300);
}

TEST(Palette, AGreyPictureWithAPaletteChunkWritesItsRamp) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscale, 1, 2, 2));
  auto* chunk = picture.Chunks.AddChunk<TChunkPLTE>();
  EXPECT_EQ(FrameData(WrittenBy(*chunk)), (Bytes{0, 0, 0, 255, 255, 255}));
  // PNG wants the palette before the image data, so the added chunk must land right behind the
  // first one and not at the end of the list.
  EXPECT_EQ(chunk->IndexInList(), 1);
}

}  // namespace
}  // namespace zarquex
