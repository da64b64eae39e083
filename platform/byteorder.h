// Byte-order helpers. The ROM image and the PNG file are big-endian; every
// value is put together or taken apart byte by byte, so nothing here depends
// on the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquex {

// which == 0: the high nibble (bits 4-7) moved down; otherwise the low nibble.
constexpr std::uint8_t GetNibble(std::uint8_t b, int which) {
  return which == 0 ? static_cast<std::uint8_t>(b >> 4) : static_cast<std::uint8_t>(b & 0x0F);
}

// Big-endian reads from a buffer; bytes past its end read as 0, so damaged
// or short data gives defined values instead of reads of foreign memory.
constexpr std::uint8_t ByteAt(std::span<const std::uint8_t> data, std::size_t pos) {
  return pos < data.size() ? data[pos] : std::uint8_t{0};
}
constexpr std::uint16_t ReadBE16(std::span<const std::uint8_t> data, std::size_t pos) {
  return static_cast<std::uint16_t>((ByteAt(data, pos) << 8) | ByteAt(data, pos + 1));
}
constexpr std::uint32_t ReadBE32(std::span<const std::uint8_t> data, std::size_t pos) {
  return (std::uint32_t{ByteAt(data, pos)} << 24) | (std::uint32_t{ByteAt(data, pos + 1)} << 16) |
         (std::uint32_t{ByteAt(data, pos + 2)} << 8) | std::uint32_t{ByteAt(data, pos + 3)};
}

inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
inline void StoreBE16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

}  // namespace zarquex
