#include "deflate/deflate.h"

#include <algorithm>

#include "platform/faults.h"

namespace zarquex {

int ZlibLevel(unsigned deflateLevel) { return static_cast<int>(std::min(deflateLevel, 9u)); }

int OpenDeflateStream(z_stream& stream, int level, int windowBits) {
  stream = z_stream{};  // zero: zlib's default allocator
  if (FaultInjected(TFault::ZlibStart)) return Z_MEM_ERROR;
  return deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
}

std::string ZlibCause(const z_stream& stream, int result) {
  if (stream.msg != nullptr) return std::string("deflate: ") + stream.msg;
  if (result == Z_MEM_ERROR) return "out of memory";
  return std::string("deflate: ") + zError(result);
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
  header += 31 - header % 31;
  return static_cast<std::uint16_t>(header);
}

}  // namespace zarquex
