// The tile-map encoder: streams that zlib inflates to exactly the input,
// whatever its shape; codes within deflate's limits; the image data of a
// picture the same for any number of threads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "deflate/tile_deflate.h"
#include "pngwriter/imagedata.h"
#include "tests/pngwriter/test_imagedata_support.h"
#include "tests/support/busy_map.h"
#include "tests/support/bytes.h"

namespace zarquex {
namespace {

using testing::Bytes;

constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMapLine = 131072;  // a 16-bit RGBA scanline of the map, without its filter byte

// `data` cut into pieces of `pieceSize`, each compressed with the window
// before it, joined into one zlib stream as the block deflater joins them.
Bytes Compress(const Bytes& data, const TTileLayout& layout, std::size_t pieceSize) {
  TTileDeflater deflater(layout);
  Bytes stream{0x78, 0xDA}, out;
  std::size_t at = 0;
  do {
    const std::size_t size = std::min(pieceSize, data.size() - at);
    const std::size_t history = std::min(at, kWindow);
    const bool last = at + size == data.size();
    deflater.Compress({data.data() + at - history, history}, {data.data() + at, size}, at, last, out);
    stream.insert(stream.end(), out.begin(), out.end());
    at += size;
  } while (at < data.size());
  const auto adler = static_cast<std::uint32_t>(adler32(1, data.data(), static_cast<uInt>(data.size())));
  for (int shift = 24; shift >= 0; shift -= 8) stream.push_back(static_cast<std::uint8_t>(adler >> shift));
  return stream;
}

std::size_t ZlibSize(const Bytes& data, int level) {
  Bytes out(compressBound(static_cast<uLong>(data.size())));
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  return size;
}

// What no stream may exceed: each piece's own bound, and the zlib wrapper.
std::size_t StoredBound(std::size_t size, std::size_t pieceSize) {
  std::size_t bound = 6;
  std::size_t at = 0;
  do {
    const std::size_t piece = std::min(pieceSize, size - at);
    bound += TileDeflateBound(piece);
    at += piece;
  } while (at < size);
  return bound;
}

// Scanlines as the map writes them: a filter byte 0, then 16-bit RGBA
// pixels whose samples carry their value in the high byte, drawn from 8 x 8
// tiles, some of them flipped, over transparent black.
Bytes MapScanlines(std::size_t width, std::size_t height, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::array<std::uint8_t, 8>> tiles(16 * 64);
  for (auto& pixel : tiles) {
    const auto v = static_cast<std::uint8_t>(random() % 5 == 0 ? 0 : (random() % 8) * 32);
    pixel = {v, 0, static_cast<std::uint8_t>(v ^ 0x60), 0, static_cast<std::uint8_t>(v / 2), 0,
             static_cast<std::uint8_t>(v == 0 ? 0 : 255), 0};
  }
  std::vector<unsigned> layout((width / 8) * (height / 8));
  for (auto& cell : layout) cell = static_cast<unsigned>(random() % 3 == 0 ? 0 : 1 + random() % 15 + (random() % 4 == 0 ? 16 : 0));
  Bytes out;
  for (std::size_t y = 0; y < height; ++y) {
    out.push_back(0);
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned cell = layout[(y / 8) * (width / 8) + x / 8];
      const unsigned tile = cell % 16;
      const std::size_t column = cell >= 16 ? 7 - x % 8 : x % 8;  // a horizontal flip
      const auto& pixel = cell == 0 ? std::array<std::uint8_t, 8>{} : tiles[tile * 64 + (y % 8) * 8 + column];
      out.insert(out.end(), pixel.begin(), pixel.end());
    }
  }
  return out;
}

TEST(TileDeflate, ZlibInflatesEveryShapeToTheSameBytes) {
  const Bytes map = MapScanlines(2048, 24, 1);  // 24 lines of 16385 bytes: 393,240 bytes
  Bytes repeatedPixel;
  for (int i = 0; i < 300000; ++i) repeatedPixel.push_back(static_cast<std::uint8_t>(i % 8 < 6 ? 0xC0 : 0));
  // A run of one pixel from 3,000 to 13,000, across pieces of 4,096: every
  // boundary falls inside a match, which the next piece continues into its
  // history.
  Bytes runAcrossPieces = testsupport::RandomBytes(20000, 2);
  for (std::size_t i = 3000; i < 13000; ++i) runAcrossPieces[i] = static_cast<std::uint8_t>(i % 8 == 0 ? 0xE0 : 0x20);
  Bytes mixed = testsupport::RunsAndNoise(150000, 3);
  mixed.insert(mixed.end(), map.begin(), map.begin() + 100000);

  const TTileLayout mapLayout = TileLayoutFor(2048 * 8, 64);
  struct Case {
    const char* Name;
    Bytes Data;
    TTileLayout Layout;
    std::size_t PieceSize;
  } cases[] = {
      {"all zero, pieces of 1 MiB", Bytes(2'500'000, 0), TileLayoutFor(kMapLine, 64), 1 << 20},
      {"one repeated pixel", repeatedPixel, TileLayoutFor(kMapLine, 64), 1 << 20},
      {"map tiles with flips", map, mapLayout, 1 << 20},
      {"map tiles in pieces smaller than the window", map, mapLayout, 10000},
      {"map tiles, the layout told wrong", map, {77, 3}, 65536},
      {"a run across piece boundaries", runAcrossPieces, TileLayoutFor(999, 64), 4096},
      {"incompressible bytes", testsupport::RandomBytes(200000, 4), TileLayoutFor(kMapLine, 64), 1 << 20},
      {"runs and noise, then tiles", mixed, {0, 1}, 70000},
      {"palette indices", MapScanlines(512, 16, 5), TileLayoutFor(512, 8), 3000},
      {"a busy level, 16-bit", testing::BusyMapScanlines(1, 4096, 40, false), TileLayoutFor(4096 * 8, 64), 1 << 20},
      {"a busy level, palette bytes", testing::BusyMapScanlines(2, 4096, 48, true), TileLayoutFor(4096, 8), 70000},
      {"nothing", {}, TileLayoutFor(kMapLine, 64), 1 << 20},
      {"one byte", {7}, TileLayoutFor(kMapLine, 64), 1 << 20},
      {"three bytes, a piece each", {7, 7, 7}, {0, 8}, 1},
      // The parse by cost over stretches that pieces cut short, and over
      // matches that run from one stretch into the next.
      {"runs and noise, then tiles, parse by cost", mixed, {0, 1, 16, TTileParse::ByCost}, 70000},
      {"a run across pieces, parse by cost", runAcrossPieces, {1000, 8, 16, TTileParse::ByCost}, 4096},
      {"three bytes, a piece each, parse by cost", {7, 7, 7}, {0, 8, 16, TTileParse::ByCost}, 1},
      {"runs and noise, then tiles, by cost where busy", mixed, {0, 8, 16, TTileParse::ByCostWhereBusy}, 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes stream = Compress(c.Data, c.Layout, c.PieceSize);
    EXPECT_EQ(testing::InflateWhole(stream), c.Data);
    EXPECT_LE(stream.size(), StoredBound(c.Data.size(), c.PieceSize));
  }
}

// Deflate's limit: 258 bytes a match, so at best a bit for the length and
// a bit for the distance per 258 bytes, and at distance 8 one extra bit.
TEST(TileDeflate, RunsCostAboutTwoBitsPerMatch) {
  for (const bool zero : {true, false}) {
    SCOPED_TRACE(zero ? "zeros" : "one pixel");
    Bytes data(1 << 20, 0);
    if (!zero) {
      for (std::size_t i = 0; i < data.size(); i += 8) data[i] = data[i + 2] = data[i + 6] = 0xA0;
    }
    const Bytes stream = Compress(data, TileLayoutFor(kMapLine, 64), 1 << 20);
    EXPECT_LE(stream.size(), data.size() / 258 * (zero ? 2 : 3) / 8 + 64);
  }
}

// The long key finds what repeats along a line: map-like data compresses no
// worse than zlib does at its default level, and about as well as at its
// best.
TEST(TileDeflate, MapDataAsSmallAsZlibs) {
  const Bytes map = MapScanlines(16384, 16, 6);  // 16 lines of the map's width: 2 MiB
  const Bytes stream = Compress(map, TileLayoutFor(kMapLine, 64), 1 << 20);
  EXPECT_LE(stream.size(), ZlibSize(map, 6));
  EXPECT_LE(static_cast<double>(stream.size()), 1.01 * static_cast<double>(ZlibSize(map, 9)));
}

// Where tiles repeat little and mostly one tile row at a time, candidates
// beyond the nearest pay, and so do nearer, shorter matches with fewer
// distance bits: 16-bit pictures a twentieth smaller than zlib at its best,
// and palette bytes (whose matches are mostly shorter than a grid step, and
// which the parse by cost takes at every position) smaller than it.
TEST(TileDeflate, BusyMapsAsSmallAsZlibsBest) {
  struct Case {
    const char* Name;
    Bytes Data;
    TTileLayout Layout;
    double Ratio;
  } cases[] = {
      {"16-bit", testing::BusyMapScanlines(5, 16384, 12, false), TileLayoutFor(kMapLine, 64), 0.95},
      {"palette bytes", testing::BusyMapScanlines(6, 16384, 96, true), TileLayoutFor(16384, 8), 0.98},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Bytes stream = Compress(c.Data, c.Layout, 1 << 20);
    EXPECT_LE(static_cast<double>(stream.size()), c.Ratio * static_cast<double>(ZlibSize(c.Data, 9)));
  }
}

// 16-bit pictures are parsed by cost only after a busy stretch: a busy
// level's bytes come out smaller than the lazy parse writes them, while a
// map whose tiles repeat along the line (32 tiles, then the same again) is
// written exactly as the lazy parse does.
TEST(TileDeflate, OnlyBusyStretchesOf16BitPicturesGoByCost) {
  const TTileLayout layout = TileLayoutFor(kMapLine, 64);
  ASSERT_EQ(layout.Parse, TTileParse::ByCostWhereBusy);
  TTileLayout lazy = layout;
  lazy.Parse = TTileParse::Lazy;
  const Bytes busy = testing::BusyMapScanlines(5, 16384, 12, false);
  EXPECT_LT(static_cast<double>(Compress(busy, layout, 1 << 20).size()),
            0.96 * static_cast<double>(Compress(busy, lazy, 1 << 20).size()));
  const Bytes part = MapScanlines(256, 16, 6);
  Bytes map;
  for (std::size_t line = 0; line < 16; ++line) {
    const auto from = part.begin() + static_cast<std::ptrdiff_t>(line * (256 * 8 + 1));
    map.push_back(0);
    for (int copy = 0; copy < 64; ++copy) map.insert(map.end(), from + 1, from + 1 + 256 * 8);
  }
  ASSERT_EQ(map.size(), 16 * kMapLine + 16);
  EXPECT_EQ(Compress(map, layout, 1 << 20), Compress(map, lazy, 1 << 20));
}

// Random bytes go out as stored blocks of up to 65,535 bytes, one run of
// them however many Huffman blocks the input was first cut into.
TEST(TileDeflate, IncompressibleBytesGoOutStored) {
  const Bytes data = testsupport::RandomBytes(300000, 8);
  const Bytes stream = Compress(data, {0, 1}, data.size());
  EXPECT_EQ(stream[2] & 0x07, 0x00);  // not final, stored
  EXPECT_EQ(stream.size(), 2 + data.size() + 5 * ((data.size() + 65534) / 65535) + 4);
}

// Literals whose counts follow the Fibonacci numbers, with no repeats to
// match: unlimited, the rarest literals would take more than 15 bits. zlib, which refuses
// longer codes, still inflates the stream.
TEST(TileDeflate, LiteralCodesThatNeedTheLimit) {
  std::vector<std::uint8_t> symbols;
  std::uint32_t a = 1, b = 1;
  for (std::uint8_t s = 0; s < 20; ++s) {
    symbols.insert(symbols.end(), a, static_cast<std::uint8_t>(17 * s + 3));
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  std::mt19937 random(10);
  std::shuffle(symbols.begin(), symbols.end(), random);
  const Bytes data(symbols.begin(), symbols.end());
  EXPECT_EQ(testing::InflateWhole(Compress(data, {0, 8}, data.size())), data);
}

// The engine as a picture's setting: fixed blocks on any number of threads,
// so the same bytes for 1, 2 and 3, and the same scanlines as zlib writes.
TEST(TileDeflate, PictureDataIsTheSameOnAnyNumberOfThreads) {
  struct Case {
    const char* Name;
    std::uint8_t Type, Depth;
    std::int32_t Width, Height;
    std::uint8_t Interlace;
    bool Busy = false;  // a busy level's tiles instead of the pattern below
  } cases[] = {
      {"RGBA 16, 2.4 blocks", 6, 16, 1024, 320, 0},
      {"RGBA 16, a busy level", 6, 16, 1024, 320, 0, true},
      {"palette 8, a busy level", 3, 8, 2048, 640, 0, true},
      {"palette 8, interlaced", 3, 8, 700, 600, 1},
      {"grey 1", 0, 1, 333, 77, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TTestPicture picture(c.Type, c.Depth, c.Width, c.Height);
    std::mt19937 random(11);
    const Bytes busy = c.Busy ? testing::BusyMapScanlines(3, c.Width, c.Height, c.Type == 3) : Bytes{};
    for (std::int32_t y = 0; c.Busy && y < c.Height; ++y) {
      for (std::int32_t x = 0; x < c.Width; ++x) {
        const std::size_t line = static_cast<std::size_t>(y) * (static_cast<std::size_t>(c.Width) * (c.Type == 6 ? 8 : 1) + 1);
        if (c.Type == 3) {
          picture.SetSample(x, y, busy[line + 1 + static_cast<std::size_t>(x)]);
          continue;
        }
        const std::uint8_t* pixel = busy.data() + line + 1 + 8 * static_cast<std::size_t>(x);
        picture.SetRgb(x, y, pixel[0], pixel[2], pixel[4]);
        picture.Alpha(x, y) = pixel[6];
      }
    }
    for (std::int32_t y = 0; !c.Busy && y < c.Height; ++y) {
      for (std::int32_t x = 0; x < c.Width; ++x) {
        const unsigned tile = ((x / 8) * 31u + (y / 8) * 17u) % 11u;
        const unsigned v = tile == 0 ? 0 : (tile * 32u + (x % 8) * (y % 8) + (random() % 64 == 0 ? 5u : 0u)) & 0xE0u;
        if (c.Type == 6) {
          picture.SetRgb(x, y, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v ^ 0x60),
                         static_cast<std::uint8_t>(tile * 20));
          picture.Alpha(x, y) = tile == 0 ? 0 : 255;
        } else {
          picture.SetSample(x, y, c.Depth == 1 ? v >> 7 : v);
        }
      }
    }
    picture.Settings().InterlaceMode = c.Interlace;
    picture.Settings().FilterSet = 0;
    picture.Settings().DeflateLevel = 9;
    picture.Settings().CompressionThreads = 1;
    const Bytes expected = testing::InflateWhole(testing::ParseIdatRun(testing::WriteIdatRun(picture.Source())).Stream);

    picture.Settings().Engine = TDeflateEngine::TileMap;
    Bytes reference;
    for (const unsigned threads : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      picture.Settings().CompressionThreads = threads;
      const Bytes run = testing::WriteIdatRun(picture.Source());
      EXPECT_EQ(testing::InflateWhole(testing::ParseIdatRun(run).Stream), expected);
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
