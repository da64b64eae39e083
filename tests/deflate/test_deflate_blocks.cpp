// The block deflater: one valid zlib stream whatever the block size and
// however the bytes come, the same bytes for any number of threads, and a
// watcher told of every block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "deflate/deflate.h"
#include "deflate/deflate_blocks.h"
#include "deflate/output.h"
#include "platform/stream.h"
#include "tests/support/png_frames.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole stream in memory, in whatever pieces the deflater hands over.
class TBytesOutput final : public TDeflateOutput {
 public:
  void Append(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  std::span<std::uint8_t> Room() override {
    room_.resize(4096);
    return room_;
  }
  void Filled(std::size_t count) override { Append(std::span(room_).first(count)); }
  void Close() override { closed_ = true; }

  const Bytes& Stream() const { return bytes_; }
  bool Closed() const { return closed_; }

 private:
  Bytes bytes_, room_;
  bool closed_ = false;
};

Bytes Inflated(const Bytes& stream) {
  testsupport::TInflated inflated = testsupport::Inflate(stream);
  EXPECT_TRUE(inflated.Complete) << inflated.Error;
  return std::move(inflated.Data);
}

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

std::size_t SingleStreamSize(const Bytes& data, int level) {
  Bytes out(compressBound(static_cast<uLong>(data.size())));
  uLongf size = static_cast<uLongf>(out.size());
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level), Z_OK);
  return size;
}

// The one zlib one-shot: compress2's very stream at every level, empty
// input included, and zlib's message where zlib refuses the level.
TEST(ZlibCompressed, MakesCompress2sStreamOrSaysWhyNot) {
  const TResult<Bytes> refused = ZlibCompressed(PatternedData(10, 3), 12);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.Cause().empty());
  for (const Bytes& input : {Bytes{}, PatternedData(3, 4), PatternedData(100000, 5)}) {
    for (const int level : {1, 6, 9}) {
      Bytes want(compressBound(static_cast<uLong>(input.size())));
      uLongf size = static_cast<uLongf>(want.size());
      ASSERT_EQ(compress2(want.data(), &size, input.data(), static_cast<uLong>(input.size()), level), Z_OK);
      want.resize(size);
      const TResult<Bytes> made = ZlibCompressed(input, level);
      ASSERT_TRUE(made) << made.Cause();
      EXPECT_EQ(*made, want) << input.size() << " bytes at level " << level;
    }
  }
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
      // Fed, or written in place, in uneven pieces, as scanlines would come;
      // written in place, pieces end inside a block, cross into the next, or span several.
      for (const bool inPlace : {false, true}) {
        TMemoryStream stream;
        TBytesOutput output;
        {
          TBlockDeflater deflater(stream, 6, output, threads, c.BlockSize);
          for (std::size_t pos = 0; pos < data.size();) {
            const std::size_t piece = std::min<std::size_t>(data.size() - pos, 1 + (pos * 13) % 5000);
            const auto bytes = std::span(data).subspan(pos, piece);
            if (inPlace) {
              const std::span<std::uint8_t> room = deflater.Claim(piece);
              ASSERT_EQ(room.size(), piece);
              std::copy(bytes.begin(), bytes.end(), room.begin());
              deflater.Commit();
            } else {
              deflater.Feed(bytes);
            }
            pos += piece;
          }
          deflater.Finish();
        }
        EXPECT_TRUE(output.Closed());
        const Bytes& run = output.Stream();
        EXPECT_EQ(Inflated(run), data) << threads << " threads";
        // Each block restarts its codes, but with the dictionary it still finds
        // the matches behind its start: without one, small blocks lose 3x here.
        const std::size_t blocks = std::max<std::size_t>(1, (data.size() + c.BlockSize - 1) / c.BlockSize);
        EXPECT_LE(static_cast<double>(run.size()), 1.02 * static_cast<double>(single) + 32.0 * static_cast<double>(blocks));
        if (reference.empty()) {
          reference = run;
        } else {
          EXPECT_EQ(run, reference) << threads << " threads, " << (inPlace ? "in place" : "fed");
        }
      }
    }
  }
}

// Counts the blocks a watcher is told of, and those deflated on the
// thread that made it.
class TBlockCount final : public TDeflateWatcher {
 public:
  void BlockDeflated(std::size_t block, TClock::time_point start, TClock::time_point end) override {
    EXPECT_LE(start, end);
    const std::lock_guard lock(mutex_);
    seen_.push_back(block);
    if (std::this_thread::get_id() == feeder_) ++onFeeder_;
  }
  void FeederAside(TClock::time_point start, TClock::time_point end) override { EXPECT_LE(start, end); }

  // Each block told once, numbered from 0.
  bool EachOnce(std::size_t blocks) {
    std::sort(seen_.begin(), seen_.end());
    for (std::size_t k = 0; k < seen_.size(); ++k) {
      if (seen_[k] != k) return false;
    }
    return seen_.size() == blocks;
  }
  std::size_t OnFeeder() const { return onFeeder_; }

 private:
  std::thread::id feeder_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::vector<std::size_t> seen_;
  std::size_t onFeeder_ = 0;
};

// A watcher is told of every block once, whichever thread deflates it; on
// one thread the feeding thread deflates them all. How the blocks are
// shared out on more threads is the scheduler's affair: only the bytes are
// checked there.
TEST(BlockDeflater, AWatcherIsToldOfEveryBlockOnce) {
  const Bytes data = PatternedData(400000, 3);
  const std::size_t blocks = (data.size() + 1999) / 2000;
  Bytes reference;
  for (const unsigned threads : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << threads << " threads");
    TMemoryStream stream;
    TBytesOutput output;
    TBlockCount count;
    {
      TBlockDeflater deflater(stream, 9, output, threads, 2000);
      deflater.Watch(&count);
      deflater.Feed(data);
      deflater.Finish();
    }
    EXPECT_TRUE(count.EachOnce(blocks));
    const Bytes& run = output.Stream();
    EXPECT_EQ(Inflated(run), data);
    if (reference.empty()) {
      reference = run;
      EXPECT_EQ(count.OnFeeder(), blocks);
    } else {
      EXPECT_EQ(run, reference);
    }
  }
}

TEST(BlockDeflater, EmptyInputIsTheEmptyZlibStream) {
  TMemoryStream stream;
  TBytesOutput output;
  TBlockDeflater deflater(stream, 9, output, 2);
  deflater.Finish();
  EXPECT_EQ(output.Stream(), (Bytes{0x78, 0xDA, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

}  // namespace
}  // namespace zarquex
