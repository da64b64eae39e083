// The parts of LZHUF that packing and unpacking must agree on bit for bit:
// the format constants, the adaptive Huffman tree of literals and match
// lengths, and the fixed prefix code of the upper six bits of a match
// position. The unpacker in uCompression and the packer in tools/ both use
// this one implementation. Everything is inline so that the packer needs
// no link dependency on the ROM library.
#pragma once

#include <array>
#include <cstdint>

namespace zarquex::lzh {

constexpr std::uint32_t kRingSize = 4096;
constexpr std::uint32_t kRingMask = kRingSize - 1;
constexpr std::uint32_t kMaxMatch = 60;
constexpr std::uint32_t kMinMatch = 3;
// Symbols 0-255 are literal bytes, 256-313 match lengths 3-60.
constexpr std::uint32_t kSymbolCount = 256 + kMaxMatch - kMinMatch + 1;
constexpr std::uint32_t kFirstLengthSymbol = 256;
constexpr std::uint32_t kNodeCount = 2 * kSymbolCount - 1;  // 627
constexpr std::uint32_t kRoot = kNodeCount - 1;             // 626
constexpr std::uint32_t kFrequencyLimit = 0x8000;
constexpr std::uint32_t kSentinelFrequency = 0xFFFF;
// The ring starts as spaces with the last kMaxMatch bytes zero, and the
// first byte produced goes just behind the spaces.
constexpr std::uint32_t kRingStart = kRingSize - kMaxMatch;  // 4036
constexpr std::uint8_t kRingFill = 0x20;

constexpr std::uint32_t LengthOfSymbol(std::uint32_t symbol) { return symbol - kFirstLengthSymbol + kMinMatch; }
constexpr std::uint32_t SymbolOfLength(std::uint32_t length) { return length - kMinMatch + kFirstLengthSymbol; }

// ---- Match positions ----
// A position p (0-4095; the match starts p + 1 bytes behind the write
// position) is sent as a prefix code for p >> 6 followed by the six low
// bits. The unpacker reads one byte b and looks up the upper bits and the
// prefix length; the ranges below are the whole code.
struct TPositionCodeRange {
  std::uint8_t FirstByte;   // first value of b in this range
  std::uint8_t FirstUpper;  // upper bits coded by FirstByte
  std::uint8_t CodeLength;  // prefix length in bits; 8 - length bits of b are the upper's step
};
constexpr std::array<TPositionCodeRange, 6> kPositionCodeRanges{{
    {0x00, 0, 3},
    {0x20, 1, 4},
    {0x50, 4, 5},
    {0x90, 12, 6},
    {0xC0, 24, 7},
    {0xF0, 48, 8},
}};

struct TPositionTables {
  std::array<std::uint8_t, 256> Upper{};       // indexed by the first byte
  std::array<std::uint8_t, 256> CodeLength{};  // indexed by the first byte
};

constexpr TPositionTables MakePositionTables() {
  TPositionTables t;
  for (unsigned b = 0; b < 256; ++b) {
    const TPositionCodeRange* range = &kPositionCodeRanges[0];
    for (const auto& r : kPositionCodeRanges) {
      if (b >= r.FirstByte) range = &r;
    }
    const unsigned step = 1u << (8 - range->CodeLength);  // values of b per upper
    t.Upper[b] = static_cast<std::uint8_t>(range->FirstUpper + (b - range->FirstByte) / step);
    t.CodeLength[b] = range->CodeLength;
  }
  return t;
}
inline constexpr TPositionTables kPositionTables = MakePositionTables();

static_assert(kPositionTables.Upper[0x1F] == 0 && kPositionTables.Upper[0x20] == 1);
static_assert(kPositionTables.Upper[0x4F] == 3 && kPositionTables.Upper[0x50] == 4);
static_assert(kPositionTables.Upper[0x8F] == 11 && kPositionTables.Upper[0x90] == 12);
static_assert(kPositionTables.Upper[0xBF] == 23 && kPositionTables.Upper[0xC0] == 24);
static_assert(kPositionTables.Upper[0xEF] == 47 && kPositionTables.Upper[0xF0] == 48);
static_assert(kPositionTables.Upper[0xFF] == 63 && kPositionTables.CodeLength[0xFF] == 8);

// ---- Adaptive Huffman tree ----
// Nodes 0-626 in nondecreasing frequency order, children of a node adjacent
// (a 0 bit takes the smaller-numbered one), a child link of 627 + s marking
// the leaf of symbol s. The counts are halved when the root reaches
// kFrequencyLimit, so a stream may be any length.
class TLzhTree {
 public:
  TLzhTree() { Start(); }

  // The tree every stream starts with: all symbols of frequency 1.
  void Start() {
    for (std::uint32_t s = 0; s < kSymbolCount; ++s) {
      frequency_[s] = 1;
      child_[s] = s + kNodeCount;
      parent_[s + kNodeCount] = s;
    }
    for (std::uint32_t i = 0, j = kSymbolCount; j < kNodeCount; i += 2, ++j) {
      frequency_[j] = frequency_[i] + frequency_[i + 1];
      child_[j] = i;
      parent_[i] = parent_[i + 1] = j;
    }
    frequency_[kNodeCount] = kSentinelFrequency;
    parent_[kRoot] = 0;
  }

  // Link of node n: below kNodeCount the first of its two children, else a leaf mark.
  std::uint32_t Child(std::uint32_t node) const { return child_[node]; }
  std::uint32_t Parent(std::uint32_t node) const { return parent_[node]; }
  std::uint32_t LeafOf(std::uint32_t symbol) const { return parent_[kNodeCount + symbol]; }
  std::uint32_t Frequency(std::uint32_t node) const { return frequency_[node]; }

  // Counts one more occurrence of `symbol`, keeping the node order by
  // moving the counted subtree up past nodes that it now outweighs.
  void Update(std::uint32_t symbol) {
    if (frequency_[kRoot] == kFrequencyLimit) Rebuild();
    std::uint32_t c = parent_[kNodeCount + symbol];
    do {
      const std::uint32_t k = ++frequency_[c];
      if (k > frequency_[c + 1]) {
        std::uint32_t l = c + 1;
        while (k > frequency_[l + 1]) ++l;  // the sentinel ends the scan
        frequency_[c] = frequency_[l];
        frequency_[l] = k;

        const std::uint32_t i = child_[c];
        parent_[i] = l;
        if (i < kNodeCount) parent_[i + 1] = l;
        const std::uint32_t j = child_[l];
        child_[l] = i;
        parent_[j] = c;
        if (j < kNodeCount) parent_[j + 1] = c;
        child_[c] = j;
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

 private:
  // Halves every leaf count (rounding up, so none drops to 0) and builds
  // the internal nodes again, each inserted after all nodes of equal or
  // lower frequency.
  void Rebuild() {
    std::uint32_t j = 0;
    for (std::uint32_t i = 0; i < kNodeCount; ++i) {
      if (child_[i] >= kNodeCount) {
        frequency_[j] = (frequency_[i] + 1) / 2;
        child_[j] = child_[i];
        ++j;
      }
    }
    for (std::uint32_t i = 0, n = kSymbolCount; n < kNodeCount; i += 2, ++n) {
      const std::uint32_t f = frequency_[i] + frequency_[i + 1];
      frequency_[n] = f;
      std::uint32_t k = n - 1;
      while (k > i && f < frequency_[k]) --k;  // f >= frequency_[i + 1]: never below the pair itself
      ++k;
      for (std::uint32_t m = n; m > k; --m) {
        frequency_[m] = frequency_[m - 1];
        child_[m] = child_[m - 1];
      }
      frequency_[k] = f;
      child_[k] = i;
    }
    for (std::uint32_t n = 0; n < kNodeCount; ++n) {
      const std::uint32_t k = child_[n];
      parent_[k] = n;
      if (k < kNodeCount) parent_[k + 1] = n;
    }
  }

  std::array<std::uint32_t, kNodeCount + 1> frequency_{};  // + sentinel
  std::array<std::uint32_t, kNodeCount> child_{};
  std::array<std::uint32_t, kNodeCount + kSymbolCount> parent_{};  // nodes, then leaf of each symbol
};

}  // namespace zarquex::lzh
