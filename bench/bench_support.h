// What the benchmarks share: the demo level loaded once, a whole map kept
// in a picture, and sinks that count or keep what the encoder produces.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "deflate/deflate.h"
#include "platform/stream.h"
#include "pngwriter/picture.h"
#include "render/strip.h"
#include "rom/resources.h"
#include "rom/romimage.h"

namespace zarquex::bench {

inline TLevelData LoadDemoLevel(const std::string& romPath, std::uint8_t level) {
  TResult<TRomImage> rom = OpenRomImage(romPath);
  if (!rom) throw std::runtime_error("cannot open " + romPath + ": " + rom.Cause());
  TResult<TLevelData> data = LoadLevel(*rom->Stream, LevelIndex(level));
  if (!data) throw std::runtime_error(romPath + ": " + data.Cause());
  return std::move(*data);
}

// Stores a drawn strip into its columns of a picture that keeps the whole
// map (CreateMapPicture with TImageMemory::Kept), so that encoding can be
// timed apart from drawing: its colours, and an alpha of 0 for black (or,
// with `alphaInColours`, bits 24-31 of each colour).
inline void CopyStrip(const TStripBuffer& strip, int stripIndex, TPNGPicture& picture, bool alphaInColours = false) {
  const int left = stripIndex * kStripSize;
  for (int y = 0; y < kStripSize; ++y) {
    const RgbValue* row = strip.data() + static_cast<std::size_t>(y) * kStripSize;
    picture.WritePixelRun(left, y, std::span(row, kStripSize));
    std::uint8_t* alpha = picture.AlphaRowPointer(y) + left;
    for (int x = 0; x < kStripSize; ++x) {
      alpha[x] = alphaInColours ? static_cast<std::uint8_t>(row[x] >> 24) : row[x] != 0 ? 255 : 0;
    }
  }
}

// Keeps every scanline byte, or only counts them.
class TCollectingSink final : public TScanlineSink {
 public:
  explicit TCollectingSink(bool keep) : keep_(keep) {}
  void Feed(std::span<const std::uint8_t> bytes) override {
    count_ += bytes.size();
    if (keep_) bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  void Finish() override {}
  std::uint64_t Count() const { return count_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  bool keep_;
  std::uint64_t count_ = 0;
  std::vector<std::uint8_t> bytes_;
};

// A stream that only counts what is written to it.
class TCountingStream final : public TStream {
 public:
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void*, std::size_t count) override {
    position_ += count;
    if (position_ > size_) size_ = position_;
    return count;
  }

 private:
  std::uint64_t position_ = 0, size_ = 0;
};

}  // namespace zarquex::bench
