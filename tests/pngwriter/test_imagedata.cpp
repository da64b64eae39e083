// The image data encoder against independent readers: zlib's inflate for
// the scanline bytes and filter choices, libpng for whole pictures.
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

#include "deflate/deflate.h"
#include "pngwriter/imagedata.h"
#include "tests/pngwriter/test_imagedata_support.h"

namespace zarquex {
namespace {

using testing::Bytes;
using testing::TTestPicture;

// Bit n of a filter set stands for PNG filter type n, which is also the byte at the head of each
// scanline: kPaeth is 1 << 4, so a line filtered with it starts with 4. A result of 0 therefore
// means None, not an empty set.
constexpr std::uint8_t kNone = 1, kSub = 2, kUp = 4, kAverage = 8, kPaeth = 16;

// The expected sizes leave out the filter byte and round part-filled bytes up: 9 pixels of 1 bit
// take 2 bytes, and so do 3 pixels of 4 bits (12 bits). The colour types PNG does not define, 1, 5
// and 7, give 0 instead of a guess.
TEST(LineSizeFor, BytesPerScanlineByColourTypeAndDepth) {
  struct Case {
    std::int32_t Pixels;
    std::uint8_t Type, Depth;
    std::int32_t Expected;
  } cases[] = {
      {16384, 6, 16, 131072}, {16384, 6, 8, 65536}, {5, 2, 8, 15}, {5, 2, 16, 30}, {5, 4, 8, 10},
      {5, 4, 16, 20},         {9, 0, 1, 2},         {8, 0, 1, 1},  {3, 3, 4, 2},   {3, 0, 8, 3},
      {3, 0, 16, 6},          {1, 3, 1, 1},         {5, 1, 8, 0},  {5, 7, 8, 0},   {0, 6, 16, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineSizeFor(c.Pixels, c.Type, c.Depth), c.Expected)
        << c.Pixels << " pixels, type " << int{c.Type} << " depth " << int{c.Depth};
  }
  // The stride is the distance in bytes to the matching byte of the pixel on the left, which Sub,
  // Average and Paeth need. Formats packed below 8 bits still use 1, so that they look back a
  // whole byte; only an undefined colour type gives 0.
  struct StrideCase {
    std::uint8_t Type, Depth;
    std::int32_t Expected;
  } strides[] = {{6, 16, 8}, {6, 8, 4}, {2, 16, 6}, {2, 8, 3}, {4, 16, 4}, {4, 8, 2},
                 {0, 16, 2}, {0, 8, 1}, {0, 1, 1},  {3, 4, 1}, {5, 8, 0}};
  for (const StrideCase& c : strides) {
    EXPECT_EQ(PixelStrideFor(c.Type, c.Depth), c.Expected) << "type " << int{c.Type} << " depth " << int{c.Depth};
  }
}

// One row of each memory format through its encoder, no filtering. The
// output table is reversed so that a table lookup where none belongs, or a
// missing one, shows.
TEST(RowEncoders, OneScanlinePerMemoryFormat) {
  // Expected holds the scanline's bytes without the filter byte. Fill runs after the reversed
  // table is in place, so a case may put its own table over it.
  struct Case {
    const char* Name;
    std::uint8_t Type, Depth;
    std::int32_t Width;
    std::function<void(TTestPicture&)> Fill;
    Bytes Expected;
  };
  const Case cases[] = {
      {"map picture: opaque red 224 green 32 blue 0, then transparent black", 6, 16, 2,
       [](TTestPicture& p) {
         // This case needs the identity table. Its second pixel is left untouched and must come
         // out as zeros, whereas the reversed table would turn each black sample into 0xFF.
         for (int i = 0; i < 256; ++i) p.Table()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
         p.SetRgb(0, 0, 224, 32, 0);
         p.Alpha(0, 0) = 255;
       },
       {0xE0, 0xE0, 0x20, 0x20, 0x00, 0x00, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"RGBA 16 through the table, samples widened", 6, 16, 1,
       [](TTestPicture& p) {
         p.SetRgb(0, 0, 1, 2, 3);
         p.Alpha(0, 0) = 0x40;
       },
       {0xFE, 0xFE, 0xFD, 0xFD, 0xFC, 0xFC, 0x40, 0x40}},
      {"RGBA 8 through the table, alpha as is", 6, 8, 2,
       [](TTestPicture& p) {
         p.SetRgb(0, 0, 1, 2, 3);
         p.Alpha(0, 0) = 4;
         // Through the reversed table 255 becomes 0x00, 0 becomes 0xFF and 128 becomes 0x7F, while
         // the alpha of 5 must come out unchanged.
         p.SetRgb(1, 0, 255, 0, 128);
         p.Alpha(1, 0) = 5;
       },
       {0xFE, 0xFD, 0xFC, 0x04, 0x00, 0xFF, 0x7F, 0x05}},
      {"RGB 8 through the table", 2, 8, 2, [](TTestPicture& p) { p.SetRgb(0, 0, 1, 2, 3), p.SetRgb(1, 0, 9, 8, 7); },
       {0xFE, 0xFD, 0xFC, 0xF6, 0xF7, 0xF8}},
      {"RGB 16 through the table, samples widened", 2, 16, 1, [](TTestPicture& p) { p.SetRgb(0, 0, 1, 2, 3); },
       {0xFE, 0xFE, 0xFD, 0xFD, 0xFC, 0xFC}},
      {"grey 16 widened, no table", 0, 16, 3,
       [](TTestPicture& p) { p.SetSample(0, 0, 0x12), p.SetSample(1, 0, 0xFF), p.SetSample(2, 0, 0); },
       {0x12, 0x12, 0xFF, 0xFF, 0x00, 0x00}},
      {"grey and alpha 8, no table", 4, 8, 2,
       [](TTestPicture& p) {
         p.SetSample(0, 0, 0x10), p.Alpha(0, 0) = 0x20;
         p.SetSample(1, 0, 0x30), p.Alpha(1, 0) = 0x40;
       },
       {0x10, 0x20, 0x30, 0x40}},
      {"grey and alpha 16 widened, no table", 4, 16, 1, [](TTestPicture& p) { p.SetSample(0, 0, 0x10), p.Alpha(0, 0) = 0xFF; },
       {0x10, 0x10, 0xFF, 0xFF}},
      {"grey 1 bit copied as packed", 0, 1, 10,
       [](TTestPicture& p) {
         // The leftmost pixel is the highest bit: columns 0, 2, 3 and 7 give 10110001, or 0xB1.
         // Columns 8 and 9 open the second byte as 11000000, or 0xC0, and its six unused low bits
         // must be 0.
         for (int x : {0, 2, 3, 7, 8, 9}) p.SetSample(x, 0, 1);
       },
       {0xB1, 0xC0}},
      {"palette 4 bits copied as packed", 3, 4, 3,
       [](TTestPicture& p) { p.SetSample(0, 0, 1), p.SetSample(1, 0, 0xA), p.SetSample(2, 0, 0xF); }, {0x1A, 0xF0}},
      {"grey 8 copied, no table", 0, 8, 3, [](TTestPicture& p) { p.SetSample(0, 0, 1), p.SetSample(2, 0, 200); },
       {0x01, 0x00, 0xC8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestPicture picture(c.Type, c.Depth, c.Width, 1);
    for (int i = 0; i < 256; ++i) picture.Table()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    c.Fill(picture);
    // The decoded data starts with the scanline's filter byte, here 0 for None, so it goes in
    // front of the expected samples.
    Bytes expected = {0};
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_EQ(testing::DecodeScanlines(picture.Source()), expected);
  }
}

// Rows are read bottom-up from pixel memory and top-down from alpha memory.
TEST(RowEncoders, RowsComeOutTopFirst) {
  // Red and alpha both change with the row, so reading either memory in the wrong vertical order
  // shows up on its own. Each scanline comes out as filter byte, red, green, blue, alpha.
  TTestPicture picture(6, 8, 1, 3);
  for (int y = 0; y < 3; ++y) {
    picture.SetRgb(0, y, static_cast<std::uint8_t>(10 + y), 0, 0);
    picture.Alpha(0, y) = static_cast<std::uint8_t>(20 + y);
  }
  EXPECT_EQ(testing::DecodeScanlines(picture.Source()), (Bytes{0, 10, 0, 0, 20, 0, 11, 0, 0, 21, 0, 12, 0, 0, 22}));
}

// Grey 8 pictures whose rows are given byte by byte; only the filter type
// chosen for each scanline is looked at (and the bytes where it is None).
TEST(ChooseFilter, ScoringAndTieRules) {
  // The cases fit a score that counts, from the third byte on, the filtered bytes equal to one of
  // the two before them. On a first line of 7 7 7 7 7, Up keeps the bytes and Sub and Paeth give 7
  // 0 0 0 0; three bytes count either way, hence the ties. When nothing scores, a set of several
  // filters falls back to None.
  struct Case {
    const char* Name;
    std::uint8_t FilterSet;
    std::vector<Bytes> Rows;
    std::vector<int> Expected;
  };
  const Bytes noRepeats = {0, 1, 3, 6, 10, 15};  // Sub gives 0 1 2 3 4 5: no byte repeats either of the two before
  const Case cases[] = {
      {"empty set: always None", 0, {noRepeats, {5, 5, 5, 5, 5, 5}}, {0, 0}},
      {"{None}: always None", kNone, {noRepeats, {5, 5, 5, 5, 5, 5}}, {0, 0}},
      {"singleton {Sub} wins without scoring", kSub, {noRepeats, {5, 5, 5, 5, 5, 5}}, {1, 1}},
      {"singleton {Paeth} wins without scoring", kPaeth, {noRepeats}, {4}},
      {"bits above Paeth are no filter types", kSub | 0x20, {noRepeats}, {1}},
      {"{Sub, Up} with no repeats anywhere: None, though not in the set", kSub | kUp, {noRepeats}, {0}},
      {"strictly higher score wins", kNone | kSub, {{0, 1, 2, 3, 4, 5}}, {1}},
      {"the last byte counts: Sub's 4 4 at the end", kNone | kSub, {{0, 1, 3, 6, 10, 14}}, {1}},
      {"Up chosen once the prior line makes it score", kSub | kUp, {{0, 1, 2, 3, 4, 5}, {9, 40, 2, 77, 4, 5}}, {1, 2}},
      {"tie between Up and Paeth goes to Up", kUp | kPaeth, {{7, 7, 7, 7, 7}}, {2}},
      {"three-way tie goes to the lowest", kSub | kUp | kPaeth, {{7, 7, 7, 7, 7}}, {1}},
      {"tie between None and Up goes to None", kNone | kUp, {{7, 7, 7, 7, 7}}, {0}},
      {"2-byte lines score nothing", kSub | kUp, {{5, 5}, {5, 5}}, {0, 0}},
      {"1-byte lines score nothing", kSub | kUp | kAverage | kPaeth, {{5}, {5}}, {0, 0}},
      {"a singleton still applies to a 2-byte line", kUp, {{5, 5}, {5, 5}}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The first row sets the width for the whole case, so the other rows must be at least as long
    // or the sample loop reads past their end.
    const auto width = static_cast<std::int32_t>(c.Rows[0].size());
    TTestPicture picture(0, 8, width, static_cast<std::int32_t>(c.Rows.size()));
    for (std::size_t y = 0; y < c.Rows.size(); ++y) {
      for (std::int32_t x = 0; x < width; ++x) picture.SetSample(x, static_cast<std::int32_t>(y), c.Rows[y][x]);
    }
    picture.Settings().FilterSet = c.FilterSet;
    // The lengths passed here are those of the data after the filter byte. Grey 8 takes one byte
    // per sample, so each is simply the row's length.
    const auto lines = testing::SplitScanlines(testing::DecodeScanlines(picture.Source()),
                                               std::vector<std::size_t>(c.Rows.size(), c.Rows[0].size()));
    ASSERT_EQ(lines.size(), c.Rows.size());
    for (std::size_t y = 0; y < lines.size(); ++y) {
      EXPECT_EQ(lines[y].Filter, c.Expected[y]) << "row " << y;
      // Only under None are the scanline bytes the raw samples; the other types store differences,
      // which cannot be compared with the row directly.
      if (c.Expected[y] == 0) {
        EXPECT_EQ(lines[y].Data, c.Rows[y]) << "row " << y;
      }
    }
  }
}

// On the first scanline the prior line is zero: Up leaves the bytes alone,
// Paeth predicts from the left like Sub, Average subtracts half the left
// byte. The first pixel (3 bytes here) has nothing on its left.
TEST(Filters, FirstScanline) {
  // Three RGB pixels, so the left neighbour is 3 bytes back and differences wrap modulo 256. The
  // last blue is 0 after 90: Sub gives 0 - 90 = 166, and Average gives 0 - 45 = 211.
  const Bytes raw = {10, 20, 30, 50, 70, 90, 200, 100, 0};
  const Bytes sub = {10, 20, 30, 40, 50, 60, 150, 30, 166};
  struct Case {
    const char* Name;
    std::uint8_t FilterSet;
    int Filter;
    Bytes Expected;
  } cases[] = {
      {"Up", kUp, 2, raw},
      {"Sub", kSub, 1, sub},
      {"Paeth", kPaeth, 4, sub},
      {"Average", kAverage, 3, {10, 20, 30, 45, 60, 75, 175, 65, 211}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestPicture picture(2, 8, 3, 1);
    for (std::int32_t x = 0; x < 3; ++x) picture.SetRgb(x, 0, raw[3 * x], raw[3 * x + 1], raw[3 * x + 2]);
    // A set with a single filter is used without scoring, so each case is sure to get the filter
    // it names.
    picture.Settings().FilterSet = c.FilterSet;
    Bytes expected = {static_cast<std::uint8_t>(c.Filter)};
    expected.insert(expected.end(), c.Expected.begin(), c.Expected.end());
    EXPECT_EQ(testing::DecodeScanlines(picture.Source()), expected);
  }
}

// Every format, interlaced or not, under each filter and all of them at
// once, read back by libpng: its unfiltering and Adam7 reassembly are the
// independent check of filters, prior lines, pass walks and bit packing.
TEST(ImageData, LibpngReadsBackEveryFormat) {
  const std::pair<std::uint8_t, std::uint8_t> formats[] = {{0, 1}, {0, 4}, {0, 8}, {0, 16}, {3, 1},
                                                           {3, 4}, {3, 8}, {2, 8}, {2, 16}, {4, 8},
                                                           {4, 16}, {6, 8}, {6, 16}};
  // The empty set stands for None on every line. The last set holds all five types, so the filter
  // may change from line to line and the unfiltering must follow it.
  const std::uint8_t filterSets[] = {0, kSub, kUp, kAverage, kPaeth, kNone | kSub | kUp | kAverage | kPaeth};
  for (const auto& [type, depth] : formats) {
    for (const int interlace : {0, 1}) {
      for (const std::uint8_t filterSet : filterSets) {
        SCOPED_TRACE("type " + std::to_string(type) + " depth " + std::to_string(depth) + " interlace " +
                     std::to_string(interlace) + " filters " + std::to_string(filterSet));
        // 13 by 11 leaves part-filled bytes in the packed formats, such as 3 spare bits after 13
        // samples of 1 bit, and is still large enough for all seven Adam7 passes to have pixels.
        TTestPicture picture(type, depth, 13, 11);
        // Modulo 256 this table maps no value to itself and no two values to the same one (0 gives
        // 3, 37 gives 6), so a lookup that is missing or misplaced changes the samples.
        for (int i = 0; i < 256; ++i) picture.Table()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 7 + 3);
        picture.Randomise(type * 100u + depth);
        picture.Settings().InterlaceMode = static_cast<std::uint8_t>(interlace);
        picture.Settings().FilterSet = filterSet;
        const TImageDataSource& source = picture.Source();
        // libpng reads complete files, so the IDAT run is first framed as a PNG that matches the
        // source's format and size.
        const auto rows = testing::DecodeWithLibpng(source, testing::FramePng(source, testing::WriteIdatRun(source)));
        ASSERT_EQ(rows.size(), 11u);
        for (std::int32_t y = 0; y < 11; ++y) {
          Bytes expected;
          for (std::int32_t x = 0; x < 13; ++x) {
            const Bytes pixel = picture.ExpectedPixel(x, y);
            expected.insert(expected.end(), pixel.begin(), pixel.end());
          }
          // A mismatch ends the whole test here, so one broken filter does not report failures for
          // up to 156 combinations of format, interlacing and filter set.
          ASSERT_EQ(rows[static_cast<std::size_t>(y)], expected) << "row " << y;
        }
      }
    }
  }
}

// A grey 8 picture of one column or one row: the passes without pixels
// write nothing at all, and each pass starts from a zero prior line, so
// under Up its first scanline is the raw sample.
TEST(Adam7, PassesWithoutPixelsWriteNothing) {
  {
    SCOPED_TRACE("1 pixel wide: passes 2, 4 and 6 absent");
    TTestPicture picture(0, 8, 1, 8);
    // The samples are 1, 11, 21 and so on to 71. Pass 5 holds rows 2 and 6, so Up writes 21 and
    // then 61 - 21 = 40. Had the prior line carried over from pass 3, the first would be 21 - 41 =
    // 236.
    for (std::int32_t y = 0; y < 8; ++y) picture.SetSample(0, y, static_cast<unsigned>(10 * y + 1));
    picture.Settings().InterlaceMode = 1;
    picture.Settings().FilterSet = kUp;
    // Pass 1 row 0, pass 3 row 4, pass 5 rows 2 and 6, pass 7 rows 1, 3, 5, 7.
    EXPECT_EQ(testing::DecodeScanlines(picture.Source()),
              (Bytes{2, 1, 2, 41, 2, 21, 2, 40, 2, 11, 2, 20, 2, 20, 2, 20}));
  }
  {
    SCOPED_TRACE("1 pixel high: passes 3, 5 and 7 absent");
    TTestPicture picture(0, 8, 8, 1);
    // Each pass that is present has a single scanline here, so Up has only the zero line to
    // subtract and the samples come out raw: 21 and 61 in pass 4.
    for (std::int32_t x = 0; x < 8; ++x) picture.SetSample(x, 0, static_cast<unsigned>(10 * x + 1));
    picture.Settings().InterlaceMode = 1;
    picture.Settings().FilterSet = kUp;
    // Pass 1 column 0, pass 2 column 4, pass 4 columns 2 and 6, pass 6 columns 1, 3, 5, 7.
    EXPECT_EQ(testing::DecodeScanlines(picture.Source()), (Bytes{2, 1, 2, 41, 2, 21, 61, 2, 11, 31, 51, 71}));
  }
  {
    SCOPED_TRACE("1 bit samples of a pass gathered into fresh bytes");
    TTestPicture picture(0, 1, 9, 1);
    // Pass 6 takes columns 1, 3, 5 and 7, whose bits 1, 1, 0, 1 are packed from the top of a new
    // byte: 11010000, or 0xD0. The set columns are all odd, so the earlier passes stay 0.
    for (std::int32_t x : {1, 3, 7}) picture.SetSample(x, 0, 1);
    picture.Settings().InterlaceMode = 1;
    // Pass 1: columns 0 and 8; pass 2: column 4; pass 4: 2, 6; pass 6: 1, 3, 5, 7.
    EXPECT_EQ(testing::DecodeScanlines(picture.Source()), (Bytes{0, 0x00, 0, 0x00, 0, 0x00, 0, 0xD0}));
  }
}

// Every chunk but the last carries exactly IdatChunkSize bytes; the last
// 1 to IdatChunkSize; together they are one zlib stream.
TEST(IdatChunks, ExactSizesWithOnlyTheLastShorter) {
  // A ChunkSize of 0 selects 65535, which is why the expected size is kept apart from the setting.
  struct Case {
    std::int32_t ChunkSize, Expected;  // Expected: the size the chunks are cut to
    unsigned Threads;
  } cases[] = {{65535, 65535, 1}, {100, 100, 1}, {0, 65535, 1}, {65535, 65535, 2}, {100, 100, 2}};
  TTestPicture picture(0, 8, 400, 400);
  picture.Randomise(7);  // barely compressible: about 160 KB of zlib data
  for (const Case& c : cases) {
    SCOPED_TRACE("IdatChunkSize " + std::to_string(c.ChunkSize) + ", threads " + std::to_string(c.Threads));
    picture.Settings().IdatChunkSize = c.ChunkSize;
    picture.Settings().CompressionThreads = c.Threads;
    picture.Settings().DeflateLevel = 1;
    const auto run = testing::ParseIdatRun(testing::WriteIdatRun(picture.Source()));
    const std::size_t n = run.Stream.size();
    const std::size_t size = static_cast<std::size_t>(c.Expected);
    // More than two full chunks are needed, or the loop over all but the last would check next to
    // nothing. At 65535 this takes over 131070 bytes, which the 160400 scanline bytes reach only
    // because they hardly compress.
    ASSERT_GT(n, 2 * size);
    ASSERT_EQ(run.ChunkSizes.size(), n / size + (n % size != 0 ? 1 : 0));
    for (std::size_t i = 0; i + 1 < run.ChunkSizes.size(); ++i) ASSERT_EQ(run.ChunkSizes[i], size) << "chunk " << i;
    // When the size divides the stream exactly, the last chunk is a full one and no empty chunk
    // follows it.
    EXPECT_EQ(run.ChunkSizes.back(), n % size != 0 ? n % size : size);
    EXPECT_EQ(testing::InflateWhole(run.Stream).size(), 400u * 401u);
  }
}

TEST(IdatChunks, ZlibHeaderMatchesTheLevel) {
  for (int level = 0; level <= 9; ++level) {
    Bytes out(64);
    // compress2 reads this as the room in the buffer and overwrites it with the length written, so
    // it must be set again for each level.
    uLongf size = static_cast<uLongf>(out.size());
    ASSERT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>("x"), 1, level), Z_OK);
    // The expected value is the first two bytes of zlib's own output, high byte first; 0x78 0xDA
    // becomes 0x78DA.
    EXPECT_EQ(ZlibHeaderFor(level), out[0] << 8 | out[1]) << "level " << level;
  }
  TTestPicture picture(6, 16, 5, 5);
  picture.Randomise(3);
  for (const unsigned threads : {1u, 2u}) {
    // zlib writes the same header for levels 7 to 9, so one pair of bytes serves all four cases.
    // Both thread counts are run because the stream must open the same way however it is
    // compressed.
    for (const int level : {7, 8, 9, 200}) {  // above 9 is taken as 9
      SCOPED_TRACE("level " + std::to_string(level) + ", threads " + std::to_string(threads));
      picture.Settings().DeflateLevel = static_cast<std::uint8_t>(level);
      picture.Settings().CompressionThreads = threads;
      const auto run = testing::ParseIdatRun(testing::WriteIdatRun(picture.Source()));
      ASSERT_GE(run.Stream.size(), 2u);
      EXPECT_EQ(run.Stream[0], 0x78);
      EXPECT_EQ(run.Stream[1], 0xDA);
      // Five scanlines, each with a filter byte and 5 pixels of 8 bytes: 41 bytes.
      EXPECT_EQ(testing::InflateWhole(run.Stream).size(), 5u * 41u);
    }
  }
}

// Nothing to encode still gives one well-formed chunk: an empty zlib stream.
TEST(ImageData, NothingToEncodeWritesAnEmptyStream) {
  struct Case {
    const char* Name;
    std::uint8_t Type, Depth;
    std::int32_t Width, Height;
    std::uint8_t Interlace;
    bool DropPixels, DropAlpha;
  } cases[] = {
      {"width 0", 6, 16, 0, 4, 0, false, false},
      {"height 0", 6, 16, 4, 0, 0, false, false},
      {"width 0, Adam7", 0, 8, 0, 4, 1, false, false},
      {"no pixel memory", 2, 8, 4, 4, 0, true, false},
      {"no alpha memory for RGBA", 6, 8, 4, 4, 0, false, true},
      {"no encoder for RGB at 4 bits", 2, 4, 4, 4, 0, false, false},
      {"unknown interlace method", 0, 8, 4, 4, 2, false, false},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(std::string(c.Name) + ", threads " + std::to_string(threads));
      TTestPicture picture(c.Type, c.Depth, c.Width, c.Height);
      picture.Settings().InterlaceMode = c.Interlace;
      picture.Settings().CompressionThreads = threads;
      // This is a copy, so the memory pointers can be cleared for one run without touching the
      // picture that owns the memory.
      TImageDataSource source = picture.Source();
      if (c.DropPixels) source.PixelMemory = nullptr;
      if (c.DropAlpha) source.AlphaMemory = nullptr;
      const auto run = testing::ParseIdatRun(testing::WriteIdatRun(source));
      // Even with 3 threads there must be one chunk, since the zlib header and checksum still have
      // to be written when there are no scanlines. Sources that lend their rows behave
      // differently: they fail the save, as the RowSource tests check.
      EXPECT_EQ(run.ChunkSizes.size(), 1u);
      EXPECT_TRUE(testing::InflateWhole(run.Stream).empty());
    }
  }
}

}  // namespace
}  // namespace zarquex
