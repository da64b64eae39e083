#include "pngwriter/crc.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace zarquex {

std::uint32_t AddToCrc(std::uint32_t crc, const void* bytes, std::ptrdiff_t count) {
  // zlib's crc32 complements the register on the way in and out; the
  // register here is the bare one, so the two complements are undone.
  const auto* p = static_cast<const Bytef*>(bytes);
  uLong value = ~crc & 0xFFFFFFFFu;
  while (count > 0) {
    const auto run = static_cast<uInt>(std::min<std::ptrdiff_t>(count, std::numeric_limits<uInt>::max()));
    value = crc32(value, p, run);
    p += run;
    count -= run;
  }
  return ~static_cast<std::uint32_t>(value);
}

}  // namespace zarquex
