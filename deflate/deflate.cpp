/*
 * Wraps zlib for the deflate code: opening a stream, turning its result codes into failures,
 * computing a zlib header and compressing a whole buffer. ZlibCompressed ties these together: it
 * opens a stream, loops over deflate until the stream ends, and closes it on each path after a
 * successful open.
 */
#include "deflate/deflate.h"

#include <algorithm>
#include <limits>

#include "platform/faults.h"

namespace zarquex {

int ZlibLevel(unsigned deflateLevel) { return static_cast<int>(std::min(deflateLevel, 9u)); }

int OpenDeflateStream(z_stream& stream, int level, int windowBits) {
  stream = z_stream{};  // zero: zlib's default allocator
  // The stream is already zeroed here, so its msg is null and ZlibCause answers "out of memory".
  if (FaultInjected(TFault::ZlibStart)) return Z_MEM_ERROR;
  return deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
}

std::string ZlibCause(const z_stream& stream, int result) {
  if (stream.msg != nullptr) return std::string("deflate: ") + stream.msg;
  if (result == Z_MEM_ERROR) return "out of memory";
  return std::string("deflate: ") + zError(result);
}

TFailure ZlibFailure(const z_stream& stream, int result) {
  return Failure(ZlibCause(stream, result),
                 result == Z_MEM_ERROR ? TFailureKind::OutOfMemory : TFailureKind::Output);
}

std::uint16_t ZlibHeaderFor(int level) {
  // zlib's own rule for the FLEVEL bits of a stream with a 32 KiB window.
  unsigned levelFlags = 3;
  if (level < 2) {
    levelFlags = 0;
  } else if (level < 6) {
    levelFlags = 1;
  } else if (level == 6) {
    levelFlags = 2;
  }
  unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8;
  header |= levelFlags << 6;
  // Rounds up to a multiple of 31, the header check: level 9 gives 0x78C0, remainder 5, so 26 is
  // added and 0x78DA results.
  header += 31 - header % 31;
  return static_cast<std::uint16_t>(header);
}

TResult<std::vector<std::uint8_t>> ZlibCompressed(std::span<const std::uint8_t> bytes, int level) {
  std::vector<std::uint8_t> compressed;
  z_stream stream{};
  int result = OpenDeflateStream(stream, level, 15);
  if (result != Z_OK) return ZlibFailure(stream, result);

  // zlib counts in 32 bits; longer input goes in slices, and the output
  // grows by what each call leaves behind.
  constexpr std::size_t kSlice = std::numeric_limits<uInt>::max();
  std::size_t fed = 0;
  std::uint8_t work[4096];
  do {
    if (stream.avail_in == 0 && fed < bytes.size()) {
      const std::size_t slice = std::min(kSlice, bytes.size() - fed);
      stream.next_in = const_cast<Bytef*>(bytes.data() + fed);
      stream.avail_in = static_cast<uInt>(slice);
      fed += slice;
    }
    stream.next_out = work;
    stream.avail_out = sizeof work;
    // Z_FINISH starts with the last slice and repeats until Z_STREAM_END; empty input gets it on
    // the first call.
    result = deflate(&stream, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress was possible, so the loop goes on with an emptied buffer.
    if (result < 0 && result != Z_BUF_ERROR) {
      TFailure failure = ZlibFailure(stream, result);
      deflateEnd(&stream);
      return failure;
    }
    compressed.insert(compressed.end(), work, work + (sizeof work - stream.avail_out));
  } while (result != Z_STREAM_END);
  deflateEnd(&stream);
  return compressed;
}

}  // namespace zarquex
