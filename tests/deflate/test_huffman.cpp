// Deflate's Huffman codes: lengths within a limit that cost no more than
// unlimited ones where those fit, complete codes, canonical order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include "deflate/huffman.h"

namespace zarquex {
namespace {

// Unlimited Huffman code lengths, for comparison: where they fit the limit,
// package-merge must find a code just as cheap.
std::vector<unsigned> HuffmanLengths(const std::vector<std::uint32_t>& frequencies) {
  // A subtree under construction: the summed frequency of its symbols and the symbols themselves,
  // so no child links are needed to reach the leaves.
  struct TNode {
    std::uint64_t Weight;
    std::vector<std::size_t> Symbols;
  };
  // priority_queue keeps its greatest element on top, so the reversed comparison brings the
  // lightest subtree up first.
  auto heavier = [](const TNode& a, const TNode& b) { return a.Weight > b.Weight; };
  std::priority_queue<TNode, std::vector<TNode>, decltype(heavier)> queue(heavier);
  // Symbols with frequency 0 never enter the queue and keep length 0.
  for (std::size_t s = 0; s < frequencies.size(); ++s)
    if (frequencies[s] > 0) queue.push({frequencies[s], {s}});
  std::vector<unsigned> lengths(frequencies.size(), 0);
  // Joining two subtrees puts one more bit above each symbol in both. Frequencies 1, 1, 2 give
  // lengths 1, 1, 0 after the first join and 2, 2, 1 after the second. With fewer than two used
  // symbols nothing is joined and all lengths stay 0.
  while (queue.size() > 1) {
    TNode a = queue.top();
    queue.pop();
    TNode b = queue.top();
    queue.pop();
    for (const std::size_t s : a.Symbols) ++lengths[s];
    for (const std::size_t s : b.Symbols) ++lengths[s];
    a.Symbols.insert(a.Symbols.end(), b.Symbols.begin(), b.Symbols.end());
    queue.push({a.Weight + b.Weight, std::move(a.Symbols)});
  }
  return lengths;
}

TEST(Huffman, LengthsStayWithinTheLimitAndFormACompleteCode) {
  // Each join of the lightest two takes in just one further symbol, so the tree is a chain: 30
  // symbols reach depth 29.
  std::vector<std::uint32_t> fibonacci{1, 1};
  while (fibonacci.size() < 30) fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
  std::vector<std::uint32_t> spread(286, 0);
  std::mt19937 random(9);
  for (auto& f : spread) f = static_cast<std::uint32_t>(random() % 3 == 0 ? 0 : random() % 5000);
  std::vector<std::uint32_t> codeLengthAlphabet{1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 0, 0, 4};
  struct Case {
    const char* Name;
    std::vector<std::uint32_t> Frequencies;
    unsigned Limit;
  } cases[] = {
      {"Fibonacci frequencies, which unlimited need 29 bits", fibonacci, 15},
      {"literal and length alphabet, lengths within the limit", spread, 15},
      {"code length alphabet", codeLengthAlphabet, 7},
      {"one symbol", {0, 0, 5, 0}, 15},
      {"no symbol", std::vector<std::uint32_t>(30, 0), 15},
      {"as many symbols as the limit allows", std::vector<std::uint32_t>(8, 1), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint8_t> lengths(c.Frequencies.size());
    LimitedCodeLengths(c.Frequencies, c.Limit, lengths);
    double kraft = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_LE(lengths[s], c.Limit);
      if (c.Frequencies[s] > 0) {
        EXPECT_GT(lengths[s], 0) << "symbol " << s;
      }
      // The Kraft sum: lengths 1, 2, 2 give 0.5 + 0.25 + 0.25 = 1. Unused symbols count too, since
      // with one or no used symbol the sum reaches 1 only if some of them also get a length.
      if (lengths[s] > 0) kraft += std::ldexp(1.0, -lengths[s]);
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);  // complete, as inflaters want it
    const std::vector<unsigned> unlimited = HuffmanLengths(c.Frequencies);
    const auto used = std::count_if(c.Frequencies.begin(), c.Frequencies.end(), [](std::uint32_t f) { return f > 0; });
    // A lone symbol has unlimited length 0, which no real code can match, and a tree deeper than
    // the limit, such as the Fibonacci one, is rightly cheaper.
    if (used >= 2 && *std::max_element(unlimited.begin(), unlimited.end()) <= c.Limit) {
      std::uint64_t cost = 0, optimal = 0;
      for (std::size_t s = 0; s < lengths.size(); ++s) {
        cost += std::uint64_t{c.Frequencies[s]} * lengths[s];
        optimal += std::uint64_t{c.Frequencies[s]} * unlimited[s];
      }
      // Total bits are compared, not lengths, because ties can be joined in different orders at
      // equal cost.
      EXPECT_EQ(cost, optimal);
    }
  }
}

// RFC 1951, 3.2.2: lengths (3, 3, 3, 3, 3, 2, 4, 4) give the codes 010, 011,
// 100, 101, 110, 00, 1110, 1111, sent most significant bit first.
TEST(Huffman, CanonicalCodesOfTheStandardsExample) {
  const std::vector<std::uint8_t> lengths{3, 3, 3, 3, 3, 2, 4, 4};
  std::vector<std::uint16_t> codes(lengths.size());
  CanonicalCodes(lengths, codes);
  // Each code is stored bit-reversed, so that writing from the lowest bit up sends its first bit
  // first: 011 becomes 110 and 1110 becomes 0111.
  EXPECT_EQ(codes, (std::vector<std::uint16_t>{0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111, 0b1111}));
}

}  // namespace
}  // namespace zarquex
