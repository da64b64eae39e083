#include "deflate/huffman.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace zarquex {

namespace {

struct TItem {
  std::uint64_t Weight;
  bool Package;
};

}  // namespace

void LimitedCodeLengths(std::span<const std::uint32_t> frequencies, unsigned maxBits,
                        std::span<std::uint8_t> lengths) {
  std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
  std::vector<std::size_t> symbols;
  for (std::size_t s = 0; s < frequencies.size(); ++s)
    if (frequencies[s] > 0) symbols.push_back(s);
  // Two symbols at least, so that the code is complete.
  for (std::size_t s = 0; symbols.size() < 2 && s < frequencies.size(); ++s)
    if (frequencies[s] == 0) symbols.push_back(s);
  if (symbols.size() < 2) {
    if (symbols.size() == 1) lengths[symbols[0]] = 1;
    return;
  }
  auto weightOf = [&](std::size_t s) { return std::uint64_t{std::max<std::uint32_t>(frequencies[s], 1)}; };
  std::stable_sort(symbols.begin(), symbols.end(),
                   [&](std::size_t a, std::size_t b) { return weightOf(a) < weightOf(b); });
  const std::size_t n = symbols.size();

  // The coin collector's problem: level 0 holds the leaves; every further
  // level merges the leaves with the pairs of the level below. The 2n - 2
  // lightest items of the top level are the cheapest choice, and a leaf's
  // code length is the number of levels at which it is chosen.
  std::vector<std::vector<TItem>> levels(maxBits);
  for (unsigned level = 0; level < maxBits; ++level) {
    std::vector<TItem>& items = levels[level];
    items.reserve(2 * n);
    std::size_t leaf = 0, pair = 0;
    const std::vector<TItem>* below = level > 0 ? &levels[level - 1] : nullptr;
    const std::size_t pairs = below != nullptr ? below->size() / 2 : 0;
    while (leaf < n || pair < pairs) {
      const std::uint64_t pairWeight =
          pair < pairs ? (*below)[2 * pair].Weight + (*below)[2 * pair + 1].Weight : 0;
      if (pair >= pairs || (leaf < n && weightOf(symbols[leaf]) <= pairWeight)) {
        items.push_back({weightOf(symbols[leaf++]), false});
      } else {
        items.push_back({pairWeight, true});
        ++pair;
      }
    }
  }
  std::size_t take = 2 * n - 2;
  for (unsigned level = maxBits; level-- > 0 && take > 0;) {
    std::size_t leaves = 0, packages = 0;
    for (std::size_t i = 0; i < take; ++i) (levels[level][i].Package ? packages : leaves) += 1;
    for (std::size_t i = 0; i < leaves; ++i) ++lengths[symbols[i]];
    take = 2 * packages;
  }
}

void CanonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
  std::array<std::uint16_t, 16> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::array<std::uint16_t, 16> next{};
  std::uint32_t code = 0;
  for (unsigned bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = static_cast<std::uint16_t>(code);
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    const unsigned length = lengths[s];
    if (length == 0) {
      codes[s] = 0;
      continue;
    }
    const std::uint32_t value = next[length]++;
    std::uint32_t reversed = 0;
    for (unsigned b = 0; b < length; ++b) reversed |= ((value >> b) & 1u) << (length - 1 - b);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

}  // namespace zarquex
