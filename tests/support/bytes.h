// Test data made from a seed: the same bytes on every machine and compiler.
// std::mt19937's output is fixed by the standard (its distributions are not,
// so none is used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace zarquex::testsupport {

// Every byte at random: nothing to compress, every LZHUF symbol a literal.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// Runs of a few small values with a random byte now and then: packed data
// with both matches and literals, and different for every seed.
inline std::vector<std::uint8_t> RunsAndNoise(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto r = static_cast<std::uint32_t>(random());
    bytes[k] = static_cast<std::uint8_t>(r % 7 == 0 ? r >> 8 : (k / 32 + seed) % 6 + 1);
  }
  return bytes;
}

// Random 32-bit words, e.g. for colours (mask what is not wanted).
inline std::vector<std::uint32_t> RandomWords(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> words(count);
  for (auto& w : words) w = static_cast<std::uint32_t>(random());
  return words;
}

}  // namespace zarquex::testsupport
