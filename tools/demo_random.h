// The demo ROM's own random numbers: a fixed seed gives the same levels on
// every build and every platform, which std::random_device and the standard
// distributions do not promise.
#pragma once

#include <cstdint>

namespace zarquex::demo {

class TRandom {
 public:
  explicit TRandom(std::uint32_t seed) : state_(seed) {}

  // One step of SplitMix32.
  std::uint32_t Next() {
    state_ += 0x9E3779B9u;
    std::uint32_t z = state_;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next()); }
  // 0 to n - 1; n must be positive.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
  // lo to hi, both included.
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }

 private:
  std::uint32_t state_;
};

}  // namespace zarquex::demo
