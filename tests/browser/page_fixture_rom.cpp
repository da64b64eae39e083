// page-fixture-rom OUT.rom
//
// A ROM whose level 2 is made so that every tile's name-table word and
// every block number follow from its place by the formulas of
// tests/browser/test_page.py, which reads the page's pointer readout
// against them. Each block b sets priority, flips and palette line from
// its low bits, and carries two bits (9, 10) that the drawing masks off.
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "format/layout.h"
#include "tools/rombuilder.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  if (argc != 2) {
    std::fprintf(stderr, "usage: page-fixture-rom OUT.rom\n");
    return 2;
  }
  std::vector<std::uint8_t> layout(kLayoutBytesUsed, 0);
  auto put16 = [&](std::size_t at, std::uint16_t word) {
    layout[at] = static_cast<std::uint8_t>(word >> 8);
    layout[at + 1] = static_cast<std::uint8_t>(word);
  };
  for (unsigned b = 0; b < 256; ++b) {
    for (unsigned i = 0; i < 16; ++i) {
      // Plane A: pattern (16b + i) mod 2048, high when b is odd.
      const auto a = static_cast<std::uint16_t>(((b * 16 + i) & 0x7FF) | ((b & 1) << 15) | ((b & 2) << 10) |
                                                ((b & 4) << 10) | ((b & 8) << 10) | ((b & 16) << 10));
      put16(kPlaneADefinitions + 32 * b + 2 * i, a);
      // Plane B: pattern (16b + i + 5) mod 2048, high when b is even.
      const auto bw = static_cast<std::uint16_t>(((b * 16 + i + 5) & 0x7FF) | ((~b & 1) << 15) |
                                                 ((b & 8) << 8) | ((b & 16) << 8) | ((b & 2) << 12));
      put16(kPlaneBDefinitions + 32 * b + 2 * i, bw);
    }
  }
  for (unsigned column = 0; column < kLevelBlockColumns; ++column) {
    for (unsigned row = 0; row < kPlaneABlockRows; ++row) {
      layout[kPlaneABlockMap + kPlaneABlockRows * column + row] = static_cast<std::uint8_t>(column * 16 + row);
    }
    for (unsigned row = 0; row < kPlaneBBlockRows; ++row) {
      layout[kPlaneBBlockMap + kPlaneBBlockRows * column + row] = static_cast<std::uint8_t>(column * 8 + row + 7);
    }
  }
  // Pattern n, pixel (c, r): colour index (n + c + 2r) mod 16, so that every
  // pattern is asymmetric and shows its flips.
  std::vector<std::uint8_t> patterns(kPatternBytesUsed);
  for (std::size_t n = 0; n < kPatternsUsed; ++n) {
    for (std::size_t r = 0; r < 8; ++r) {
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t left = (n + 2 * k + 2 * r) % 16, right = (n + 2 * k + 1 + 2 * r) % 16;
        patterns[32 * n + 4 * r + k] = static_cast<std::uint8_t>(left << 4 | right);
      }
    }
  }
  std::array<std::uint16_t, 64> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint16_t>((i * 0x0246u) & 0x0EEE);
  TRomBuilder rom;
  rom.SetLevel(2, layout, patterns, colours);
  if (!WriteFileBytes(argv[1], rom.Build())) {
    std::fprintf(stderr, "page-fixture-rom: cannot write '%s'\n", argv[1]);
    return 1;
  }
  return 0;
}
