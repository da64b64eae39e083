// The two other forms a cartridge dump comes in, made from a plain image
// independently of the code that recognises them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zarquex::testsupport {

// The .smd form of a plain image whose size is a multiple of 16 KiB: a
// 512-byte header with its format bytes, then per block the odd-address
// bytes, then the even-address ones.
inline std::vector<std::uint8_t> Interleave(const std::vector<std::uint8_t>& plain) {
  constexpr std::size_t kBlock = 16384;
  std::vector<std::uint8_t> file(512, 0);
  file[0] = static_cast<std::uint8_t>(plain.size() / kBlock);
  file[8] = 0xAA;
  file[9] = 0xBB;
  for (std::size_t start = 0; start < plain.size(); start += kBlock) {
    for (std::size_t a = 1; a < kBlock; a += 2) file.push_back(plain[start + a]);
    for (std::size_t a = 0; a < kBlock; a += 2) file.push_back(plain[start + a]);
  }
  return file;
}

// Every 16-bit word with its two bytes exchanged.
inline std::vector<std::uint8_t> SwapPairs(std::vector<std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

}  // namespace zarquex::testsupport
