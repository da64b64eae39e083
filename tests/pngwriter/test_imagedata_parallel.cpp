// Pictures compressed on several threads: the same scanlines as on one,
// the same bytes for any number of threads; rows made while the picture is
// written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "pngwriter/imagedata.h"
#include "tests/pngwriter/test_imagedata_support.h"

namespace zarquex {
namespace {

using testing::Bytes;
using testing::TTestPicture;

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

// Rows made while the picture is written: each is copied from the finished
// picture only when the encoder asks for it, over rows of garbage.
class TRowsOnRequest final : public TRowSource {
 public:
  TRowsOnRequest(TTestPicture& finished, TTestPicture& target, std::int32_t width, std::int32_t height)
      : finished_(finished), target_(target), width_(width), height_(height) {
    for (std::int32_t y = 0; y < height; ++y) {
      std::fill_n(target.Row(y), target.Settings().RowStride, std::uint8_t{0xA5});
      std::fill_n(&target.Alpha(0, y), width, std::uint8_t{0x5A});
    }
  }
  void PrepareRows(std::int32_t end) override {
    Requests.push_back(end);
    for (; made_ < std::min(end, height_); ++made_) {
      std::copy_n(finished_.Row(made_), finished_.Settings().RowStride, target_.Row(made_));
      std::copy_n(&finished_.Alpha(0, made_), width_, &target_.Alpha(0, made_));
    }
  }
  std::vector<std::int32_t> Requests;

 private:
  TTestPicture& finished_;
  TTestPicture& target_;
  std::int32_t width_, height_;
  std::int32_t made_ = 0;
};

TEST(RowSource, EveryRowIsAskedForBeforeItIsRead) {
  constexpr std::int32_t width = 300, height = 1000;  // 2.4 blocks
  struct Case {
    const char* Name;
    std::uint8_t Interlace, FilterSet;
    unsigned Threads;
  } cases[] = {
      {"unfiltered, written in place, 2 threads", 0, 0, 2},
      {"unfiltered, one stream", 0, 0, 1},
      {"filtered, 3 threads", 0, 0x1F, 3},
      {"interlaced: every row before the first pass", 1, 0x02, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestPicture finished(6, 16, width, height), target(6, 16, width, height);
    PaintTiles(finished, 6, width, height);
    for (TTestPicture* picture : {&finished, &target}) {
      picture->Settings().InterlaceMode = c.Interlace;
      picture->Settings().FilterSet = c.FilterSet;
      picture->Settings().CompressionThreads = c.Threads;
      picture->Settings().DeflateLevel = 1;
    }
    TRowsOnRequest rows(finished, target, width, height);
    TImageDataSource source = target.Source();
    source.Rows = &rows;
    EXPECT_EQ(testing::WriteIdatRun(source), testing::WriteIdatRun(finished.Source()));
    ASSERT_FALSE(rows.Requests.empty());
    EXPECT_TRUE(std::is_sorted(rows.Requests.begin(), rows.Requests.end()));
    EXPECT_EQ(rows.Requests.front(), c.Interlace == 0 ? 1 : height);
    EXPECT_EQ(rows.Requests.back(), height);
  }
}

// Rows lent one at a time from memory of the source's own, which holds only
// the row asked for last (and garbage once it moves on); `lendUntil` rows
// and no more. As memory bytes, or for true colour as colours, whose alpha
// may be left to the black key.
class TLentRows final : public TRowSource {
 public:
  TLentRows(TTestPicture& finished, std::int32_t width, std::int32_t lendUntil, bool asColours = false,
            bool blackKey = false)
      : finished_(finished), width_(width), lendUntil_(lendUntil), asColours_(asColours), blackKey_(blackKey),
        row_(static_cast<std::size_t>(finished.Settings().RowStride)), alpha_(static_cast<std::size_t>(width)),
        colours_(static_cast<std::size_t>(width)) {}
  void PrepareRows(std::int32_t end) override {
    kept_ = end - 1;
    std::copy_n(finished_.Row(kept_), row_.size(), row_.begin());
    if (finished_.Settings().ColorType == 6) std::copy_n(&finished_.Alpha(0, kept_), width_, alpha_.begin());
    for (std::size_t x = 0; x < colours_.size(); ++x) {
      colours_[x] = MakeRgb(row_[3 * x + 2], row_[3 * x + 1], row_[3 * x]);
    }
  }
  TMemoryRow LentRow(std::int32_t y) override {
    if (y != kept_ || y >= lendUntil_) return {};
    if (asColours_ && blackKey_) return {nullptr, nullptr, colours_.data(), true};
    if (asColours_) return {nullptr, alpha_.data(), colours_.data()};
    return {row_.data(), alpha_.data()};
  }

 private:
  TTestPicture& finished_;
  std::int32_t width_, lendUntil_;
  bool asColours_, blackKey_;
  std::int32_t kept_ = -1;
  Bytes row_, alpha_;
  std::vector<RgbValue> colours_;
};

TEST(RowSource, LentRowsAreWrittenAsTheSameRowsInMemory) {
  constexpr std::int32_t height = 1000;
  struct Case {
    std::uint8_t ColourType, BitDepth;
    std::int32_t Width;
    int FilterSet;
    unsigned Threads;
    bool AsColours, InvertedTable;
    bool BlackKey = false;
  } cases[] = {
      {6, 16, 300, 0, 2, false, false}, {6, 16, 300, 0, 1, false, false}, {6, 16, 300, 0x1F, 3, false, false},
      // Colours: the map's vector path, its last pixels one by one (a width
      // that is no multiple of four), the table, and the other true colour kinds.
      {6, 16, 303, 0, 2, true, false},  {6, 16, 303, 0x1F, 1, true, false}, {6, 16, 303, 0, 2, true, true},
      {6, 8, 301, 0, 2, true, false},   {2, 16, 301, 0, 2, true, false},    {2, 8, 301, 0x1F, 2, true, true},
      // Colours whose black is transparent: the map's vector path and its
      // tail, the table, 8 bits, and true colour, which has no alpha.
      {6, 16, 303, 0, 2, true, false, true}, {6, 16, 303, 0x1F, 1, true, true, true},
      {6, 8, 301, 0, 2, true, false, true},  {2, 16, 301, 0, 2, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << int{c.ColourType} << "/" << int{c.BitDepth} << ", width "
                                      << c.Width << ", filters " << c.FilterSet << ", threads " << c.Threads
                                      << (c.AsColours ? ", colours" : "") << (c.InvertedTable ? ", table" : "")
                                      << (c.BlackKey ? ", black key" : ""));
    TTestPicture finished(c.ColourType, c.BitDepth, c.Width, height);
    PaintTiles(finished, c.ColourType, c.Width, height);
    if (c.BlackKey) {
      // Black pixels, lone and in runs, and the alpha the key gives: opaque
      // wherever any of the three samples is not 0.
      for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = finished.Row(y);
        for (std::int32_t x = 0; x < c.Width; ++x) {
          std::uint8_t* bgr = row + 3 * std::ptrdiff_t{x};
          if ((x + 3 * y) % 7 == 0 || (y % 11 < 3 && x % 37 < 9)) bgr[0] = bgr[1] = bgr[2] = 0;
          if (c.ColourType == 6) finished.Alpha(x, y) = (bgr[0] | bgr[1] | bgr[2]) != 0 ? 255 : 0;
        }
      }
    }
    finished.Settings().FilterSet = static_cast<std::uint8_t>(c.FilterSet);
    finished.Settings().CompressionThreads = c.Threads;
    finished.Settings().DeflateLevel = 1;
    if (c.InvertedTable) {
      for (int i = 0; i < 256; ++i) finished.Table()[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    }
    TLentRows rows(finished, c.Width, height, c.AsColours, c.BlackKey);
    TImageDataSource source = finished.Source();
    source.PixelMemory = nullptr;
    source.AlphaMemory = nullptr;
    source.RowsLent = true;
    source.Rows = &rows;
    EXPECT_EQ(testing::WriteIdatRun(source), testing::WriteIdatRun(finished.Source()));
  }
}

// A picture that keeps no rows is written whole or not at all: never as a
// shorter or empty image that a reader would take for the picture.
TEST(RowSource, LentRowsThatCannotBeWrittenFailTheSave) {
  constexpr std::int32_t width = 40, height = 50;
  TTestPicture finished(6, 8, width, height);
  PaintTiles(finished, 6, width, height);
  struct Case {
    const char* Name;
    bool WithSource;
    std::uint8_t Interlace;
    std::int32_t LendUntil;
    const char* Cause;
  } cases[] = {
      {"no source", false, 0, height, "no source to lend them"},
      {"interlaced", true, 1, height, "interlaced picture needs all of its rows"},
      {"row 30 not lent", true, 0, 30, "a row of the picture was not there"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const unsigned threads : {1u, 2u}) {
      TLentRows rows(finished, width, c.LendUntil);
      TImageDataSource source = finished.Source();
      source.PixelMemory = nullptr;
      source.AlphaMemory = nullptr;
      source.RowsLent = true;
      source.Rows = c.WithSource ? &rows : nullptr;
      source.InterlaceMode = c.Interlace;
      source.CompressionThreads = threads;
      TMemoryStream stream;
      EXPECT_FALSE(WriteImageData(source, stream));
      EXPECT_NE(stream.Error().find(c.Cause), std::string::npos) << stream.Error();
    }
  }
}

}  // namespace
}  // namespace zarquex
