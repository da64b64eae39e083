// zlib's settings and words for the deflate engines, and the interface that
// the scanline encoder feeds (the block deflater, deflate_blocks.h,
// implements it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "deflate/output.h"
#include "platform/result.h"
#include "platform/stream.h"

namespace zarquex {

// The zlib level a picture's DeflateLevel stands for, for the image data and
// the zTXt chunks alike: levels above 9 are 9.
int ZlibLevel(unsigned deflateLevel);

// deflateInit2 with memory level 8 and the default strategy, zlib's own
// allocator: Z_OK or zlib's error. Every deflate stream of the encoder
// starts here.
int OpenDeflateStream(z_stream& stream, int level, int windowBits);
// zlib's message for a failed call, or the text of its result code.
std::string ZlibCause(const z_stream& stream, int result);
// The same as a failure: zlib's memory that ran out is out of memory.
TFailure ZlibFailure(const z_stream& stream, int result);

// `bytes` deflated into one complete zlib stream (window bits 15, memory
// level 8, default strategy, the stream zlib's compress2 makes); a failure
// with zlib's message when zlib refuses (a level outside 0 to 9, say), out
// of memory when its memory ran out.
TResult<std::vector<std::uint8_t>> ZlibCompressed(std::span<const std::uint8_t> bytes, int level);

// The two header bytes zlib writes for a stream opened at `level` with a
// 32 KiB window and no dictionary (78 DA at levels 7 to 9).
std::uint16_t ZlibHeaderFor(int level);

// What the scanline encoder writes into: the filtered scanline bytes in
// file order, then one Finish. A sink reports its failures on its
// destination stream (TStream::Fail), where the caller finds the first.
class TScanlineSink {
 public:
  virtual ~TScanlineSink() = default;
  virtual void Feed(std::span<const std::uint8_t> bytes) = 0;
  virtual void Finish() = 0;

  // The next `count` bytes of the stream, written in place: Claim gives the
  // room, the caller fills all of it, and Commit hands it over, with no
  // other call between the two. This one is a line buffer that Commit
  // feeds; a sink that collects the stream in memory of its own gives out
  // that memory, so that the bytes are written once instead of copied.
  virtual std::span<std::uint8_t> Claim(std::size_t count) {
    if (line_.size() < count) line_.resize(count);
    claimed_ = count;
    return {line_.data(), count};
  }
  virtual void Commit() { Feed(std::span(line_.data(), claimed_)); }

 private:
  std::vector<std::uint8_t> line_;
  std::size_t claimed_ = 0;
};

}  // namespace zarquex
