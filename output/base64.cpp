/*
 * Packs three bytes at a time into a 24-bit group and cuts it into four six-bit digits.
 */
#include "output/base64.h"

namespace zarquex {

std::string Base64(std::span<const std::uint8_t> bytes) {
  const std::size_t size = bytes.size();
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (std::size_t i = 0; i < size; i += 3) {
    const std::size_t left = size - i;
    // Missing bytes count as 0: the single byte 0x4D gives 0x4D0000, digits 19 and 16, so "TQ==".
    const std::uint32_t group = std::uint32_t{bytes[i]} << 16 | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0u) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0u);
    out += kDigits[group >> 18];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

}  // namespace zarquex
