#include "pngwriter/crc.h"

#include <array>

namespace zarquex {

namespace {

std::array<std::uint32_t, 256> BuildCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

}  // namespace

std::uint32_t AddToCrc(std::uint32_t crc, const void* bytes, std::ptrdiff_t count) {
  // A function-local static is built once, on first use, and safely so
  // should frames ever be written from several threads.
  static const std::array<std::uint32_t, 256> table = BuildCrcTable();
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  for (std::ptrdiff_t i = 0; i < count; ++i) crc = table[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
  return crc;
}

}  // namespace zarquex
