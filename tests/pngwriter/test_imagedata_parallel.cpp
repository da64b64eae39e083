// Block-parallel compression: one valid zlib stream whatever the block
// count, the same scanlines as the single stream, the same bytes for any
// number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pngwriter/deflate_blocks.h"
#include "pngwriter/imagedata.h"
#include "tests/pngwriter/test_imagedata_support.h"

namespace zarquex {
namespace {

using testing::Bytes;
using testing::TTestPicture;

// Repeats at distances up to a few KiB and across block boundaries, with
// some noise, so that matches into the dictionary happen.
Bytes PatternedData(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes data(size);
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = (random() % 16 == 0) ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>((i % 3001) * 7 / 5);
  }
  return data;
}

// Stripes of 8x8 "tiles" like a map, with transparent black areas.
void PaintTiles(TTestPicture& picture, std::uint8_t colourType, std::int32_t width, std::int32_t height) {
  const bool rgb = colourType == 2 || colourType == 6;
  std::mt19937 random(42);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      const unsigned tile = ((x / 8) * 31u + (y / 8) * 17u) % 11u;
      const unsigned v = tile == 0 ? 0 : (tile * 32u + (x % 8) * (y % 8) + (random() % 64 == 0 ? 5u : 0u)) & 0xE0u;
      if (rgb) {
        picture.SetRgb(x, y, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v ^ 0x60), static_cast<std::uint8_t>(tile * 20));
        if (colourType == 6) picture.Alpha(x, y) = tile == 0 ? 0 : 255;
      } else {
        picture.SetSample(x, y, v);
      }
    }
  }
}

std::size_t SingleStreamSize(const Bytes& data, int level) {
  Bytes out(compressBound(static_cast<uLong>(data.size())));
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  return size;
}

TEST(BlockDeflater, BlocksOfAnySizeJoinIntoOneStream) {
  const Bytes input = PatternedData(200000, 1);
  struct Case {
    std::size_t BlockSize, InputSize;
  } cases[] = {
      {1000, 200000},   // blocks far smaller than the window: the dictionary spans many of them
      {40000, 200000},  // exact multiple: no empty last block
      {65536, 200000},
      {300000, 200000},  // one block
      {4096, 0},         // no data at all
      {4096, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.BlockSize) + ", input " + std::to_string(c.InputSize));
    const Bytes data(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(c.InputSize));
    const std::size_t single = SingleStreamSize(data, 6);
    Bytes reference;
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      TMemoryStream stream;
      {
        TBlockDeflater deflater(stream, 6, 65535, threads, c.BlockSize);
        // Fed in uneven pieces, as scanlines would come.
        for (std::size_t pos = 0; pos < data.size();) {
          const std::size_t piece = std::min<std::size_t>(data.size() - pos, 1 + (pos * 13) % 5000);
          deflater.Feed(std::span(data).subspan(pos, piece));
          pos += piece;
        }
        deflater.Finish();
      }
      const Bytes run(stream.Data().begin(), stream.Data().end());
      const auto idat = testing::ParseIdatRun(run);
      EXPECT_EQ(testing::InflateWhole(idat.Stream), data) << threads << " threads";
      // Each block restarts its codes, but with the dictionary it still finds
      // the matches behind its start: without one, small blocks lose 3x here.
      const std::size_t blocks = std::max<std::size_t>(1, (data.size() + c.BlockSize - 1) / c.BlockSize);
      EXPECT_LE(static_cast<double>(idat.Stream.size()), 1.02 * static_cast<double>(single) + 32.0 * static_cast<double>(blocks));
      if (reference.empty()) {
        reference = run;
      } else {
        EXPECT_EQ(run, reference) << threads << " threads";
      }
    }
  }
}

TEST(BlockDeflater, EmptyInputIsTheEmptyZlibStream) {
  TMemoryStream stream;
  TBlockDeflater deflater(stream, 9, 65535, 2);
  deflater.Finish();
  const auto idat = testing::ParseIdatRun(Bytes(stream.Data().begin(), stream.Data().end()));
  EXPECT_EQ(idat.Stream, (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

// Pictures around the 1 MiB block size: the decoded scanlines equal the
// single stream's, the file bytes do not depend on the thread count, and
// the stream stays close to the single stream's size.
TEST(ParallelImageData, SameScanlinesAsTheSingleStream) {
  struct Case {
    const char* Name;
    std::uint8_t Type, Depth;
    std::int32_t Width, Height;
    std::uint8_t Interlace, FilterSet, Level;
  } cases[] = {
      {"smaller than one block", 0, 8, 17, 5, 0, 0, 9},
      {"exactly one block (1024 scanlines of 1024 bytes)", 0, 8, 1023, 1024, 0, 0, 6},
      {"exactly two blocks", 0, 8, 1023, 2048, 0, 0, 1},
      {"RGBA 16, 2.4 blocks, filtered", 6, 16, 300, 1000, 0, 0x1F, 1},
      {"RGB 8 interlaced", 2, 8, 700, 600, 1, 0x04, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestPicture picture(c.Type, c.Depth, c.Width, c.Height);
    PaintTiles(picture, c.Type, c.Width, c.Height);
    picture.Settings().InterlaceMode = c.Interlace;
    picture.Settings().FilterSet = c.FilterSet;
    picture.Settings().DeflateLevel = c.Level;

    picture.Settings().CompressionThreads = 1;
    const auto single = testing::ParseIdatRun(testing::WriteIdatRun(picture.Source()));
    const Bytes expected = testing::InflateWhole(single.Stream);
    if (c.Interlace == 0) {
      ASSERT_EQ(expected.size(),
                static_cast<std::size_t>(c.Height) * (1 + LineSizeFor(c.Width, c.Type, c.Depth)));
    }

    Bytes reference;
    for (const unsigned threads : {2u, 3u, 8u, 0u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      picture.Settings().CompressionThreads = threads;
      const Bytes run = testing::WriteIdatRun(picture.Source());
      const auto parallel = testing::ParseIdatRun(run);
      EXPECT_EQ(testing::InflateWhole(parallel.Stream), expected);
      EXPECT_LE(static_cast<double>(parallel.Stream.size()), 1.02 * static_cast<double>(single.Stream.size()) + 64);
      if (reference.empty()) {
        reference = run;
      } else {
        EXPECT_EQ(run, reference);
      }
    }
  }
}

}  // namespace
}  // namespace zarquex
