// How a save fails: whatever fails (zlib, a chunk, the destination, an
// allocation on a worker thread), WritePng stops, says so, and leaves the
// first cause in the destination; WritePngFile leaves no file behind. And
// how it does not fail: compression threads that cannot start are done
// without, with the same bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "pngwriter/pngwriter.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The hook may be asked from worker threads, so what it counts is atomic.
using TFaultHook = TScopedFaultHook;

// 1024 x 1000 RGBA of noise: four deflate blocks and many IDAT chunks, so
// that a failure can come in the middle.
void MakeNoise(TPNGPicture& picture, unsigned threads) {
  ASSERT_TRUE(picture.CreateImage(ctTrueColourAlpha, 8, 1024, 1000));
  std::uint32_t x = 7;
  for (int py = 0; py < picture.Height(); ++py) {
    for (int px = 0; px < picture.Width(); ++px) {
      x = x * 1103515245u + 12345u;
      picture.WritePixel(px, py, static_cast<RgbValue>(x >> 8 & 0xFFFFFF));
      picture.AlphaRowPointer(py)[px] = static_cast<std::uint8_t>(x >> 24);
    }
  }
  picture.CompressionThreads = threads;
  picture.IdatChunkSize = 8192;
}

Bytes Saved(TPNGPicture& picture) {
  TMemoryStream stream;
  EXPECT_TRUE(picture.WritePng(stream)) << stream.Error();
  return {stream.Data().begin(), stream.Data().end()};
}

// A destination that takes `limit` bytes and then refuses, the way a full
// disk does, with or without saying why.
class TShortStream final : public TStream {
 public:
  TShortStream(std::size_t limit, const char* cause) : limit_(limit), cause_(cause) {}
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t count) override {
    if (Failed()) {
      ++writesAfterFailure_;
      return 0;
    }
    if (size_ + count > limit_) {
      if (cause_ != nullptr) Fail(cause_);
      return 0;
    }
    size_ += count;
    position_ += count;
    return count;
  }
  int WritesAfterFailure() const { return writesAfterFailure_; }

 private:
  std::size_t limit_;
  const char* cause_;
  std::uint64_t position_ = 0, size_ = 0;
  int writesAfterFailure_ = 0;
};

TEST(SaveFailure, ZlibThatCannotStartFailsTheSaveWithItsCause) {
  for (const unsigned threads : {1u, 2u}) {
    SCOPED_TRACE(threads);
    TPNGPicture picture;
    MakeNoise(picture, threads);
    TFaultHook hook([](TFault op) { return op == TFault::ZlibStart; });

    TMemoryStream stream;
    EXPECT_FALSE(picture.WritePng(stream));
    EXPECT_EQ(stream.Error(), "out of memory");
    // Nothing from the image data on: no file without image data passes as written.
    const Bytes written(stream.Data().begin(), stream.Data().end());
    EXPECT_EQ(std::search(written.begin(), written.end(), std::begin("IDAT"), std::end("IDAT") - 1), written.end());

    testsupport::TTempDir dir;
    const TResult<void> saved = picture.WritePngFile(dir.File("p.png"));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.Cause(), "out of memory");
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(SaveFailure, AFailedDestinationStopsTheSaveAndKeepsItsFirstCause) {
  for (const unsigned threads : {1u, 3u}) {
    for (const std::size_t limit : {std::size_t{5}, std::size_t{40}, std::size_t{300000}}) {
      for (const char* cause : {"disk full", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, limit " << limit << ", cause "
                                          << (cause ? cause : "(none)"));
        TPNGPicture picture;
        MakeNoise(picture, threads);
        picture.Chunks.AddChunk<TChunktEXt>()->Text = "after the image data";
        TShortStream stream(limit, cause);
        EXPECT_FALSE(picture.WritePng(stream));
        EXPECT_EQ(stream.Error(), cause ? cause : "write failed");
        // The save stopped rather than pouring the rest of the picture into a dead stream.
        EXPECT_EQ(stream.WritesAfterFailure(), 0);
        // A failed destination stays failed: a second save changes nothing.
        EXPECT_FALSE(picture.WritePng(stream));
        EXPECT_EQ(stream.Error(), cause ? cause : "write failed");
      }
    }
  }
}

// A chunk of a class of the caller's own that fails without saying why.
class TFailingChunk final : public TChunk {
 public:
  explicit TFailingChunk(TPNGPicture* owner) : TChunk(owner) {}
  bool WriteChunk(TStream&) override { return false; }
};

TEST(SaveFailure, AChunkThatFailsFailsTheSave) {
  testsupport::TTempDir dir;
  {
    // The PLTE chunk refuses more entries than PNG allows, without making room for them.
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctIndexed, 8, 4, 4));
    auto* palette = picture.Chunks.FindChunk<TChunkPLTE>();
    palette->EntryCount = 0x7FFFFFFF;
    TMemoryStream stream;
    EXPECT_FALSE(picture.WritePng(stream));
    EXPECT_NE(stream.Error().find("PLTE"), std::string::npos) << stream.Error();
    EXPECT_LT(stream.Size(), 100u);  // signature and header, nothing after the palette
    EXPECT_EQ(palette->DataSize(), 0u);
    const TResult<void> written = picture.WritePngFile(dir.File("palette.png"));
    ASSERT_FALSE(written);
    EXPECT_NE(written.Cause().find("PLTE"), std::string::npos) << written.Cause();

    palette->EntryCount = 256;  // the most there can be
    EXPECT_TRUE(picture.WritePngFile(dir.File("palette.png")));
  }
  {
    TPNGPicture picture;
    ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 4, 4));
    // Not in the chunk list's own classes: appended by hand.
    TFailingChunk failing(&picture);
    picture.Chunks.InsertAt(&failing, 1);
    TMemoryStream stream;
    EXPECT_FALSE(picture.WritePng(stream));
    EXPECT_TRUE(stream.Failed());
    EXPECT_FALSE(stream.Error().empty());
    picture.Chunks.Detach(&failing);
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"palette.png"});
}

TEST(SaveFailure, AllocationFailingOnAWorkerReachesTheCallerAndLeavesNoFile) {
  TPNGPicture picture;
  MakeNoise(picture, 2);
  testsupport::TTempDir dir;
  for (const int nth : {1, 3}) {
    SCOPED_TRACE(nth);
    std::atomic<int> seen{0};
    TFaultHook hook([&](TFault op) { return op == TFault::BlockMemory && ++seen == nth; });
    EXPECT_THROW(static_cast<void>(picture.WritePngFile(dir.File("p.png"))), std::bad_alloc);
    EXPECT_GE(seen.load(), nth);
    EXPECT_TRUE(dir.Names().empty());
  }
}

TEST(SaveFailure, ThreadsThatCannotStartAreDoneWithoutAndTheBytesStayTheSame) {
  TPNGPicture picture;
  MakeNoise(picture, 3);
  const Bytes normal = Saved(picture);
  for (const int firstRefused : {1, 2}) {
    SCOPED_TRACE(firstRefused);
    std::atomic<int> starts{0};
    TFaultHook hook([&](TFault op) { return op == TFault::ThreadStart && ++starts >= firstRefused; });
    EXPECT_TRUE(Saved(picture) == normal);
    EXPECT_EQ(starts.load(), firstRefused);  // no more starts tried after the first refused
  }
  // A worker whose zlib stream cannot start is not started either.
  std::atomic<int> zlibStarts{0};
  TFaultHook hook([&](TFault op) { return op == TFault::ZlibStart && ++zlibStarts == 1; });
  EXPECT_TRUE(Saved(picture) == normal);
}

}  // namespace
}  // namespace zarquex
