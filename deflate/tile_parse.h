// The map encoder's parse by cost: for a stretch of a piece, the literals
// and matches whose bits add up to the least under the stretch's own
// Huffman code lengths. Each position offers a literal and the longest
// match found there, which may be cut short (to any length up to 16, to
// the longest of each length code, to any length that ends on the grid);
// a shortest path through the stretch picks among them. The code lengths
// come from a greedy parse of the stretch, with the counts of the block
// being gathered.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deflate/tile_block_writer.h"
#include "deflate/tile_match_finder.h"

namespace zarquex::tiledeflate {

// Bytes of the stretch a path is found through: long enough for its code
// lengths to settle, short enough that its tables stay small.
constexpr std::ptrdiff_t kParseStretch = 32768;

struct TStep {
  std::uint16_t Length = 1;    // 1: a literal
  std::uint16_t Distance = 0;  // 0: a literal
};

class TCostParser {
 public:
  TCostParser();
  // The steps that cover input [start, end) of the piece the finder has
  // begun, in order; end - start is at most kParseStretch.
  // The block being gathered lends its counts to the code lengths. With
  // `everyPosition` the finder and a table of every position's next four
  // bytes are asked at each position (palette bytes); otherwise the finder
  // at grid positions, and between them the match before goes on (pixels
  // of 8 bytes, whose matches start on the grid).
  const std::vector<TStep>& Parse(TMatchFinder& finder, const TBlockWriter& block, std::ptrdiff_t start,
                                  std::ptrdiff_t end, bool everyPosition);

 private:
  // Bits of each choice under one set of code lengths.
  struct TCosts {
    std::array<std::uint32_t, 256> Literal{};
    std::array<std::uint32_t, kMaxMatch + 1> Length{};  // code and extra bits
    std::array<std::uint32_t, kDistCodes> Distance{};   // code and extra bits
  };
  void CostsOf(const std::vector<TStep>& steps, std::ptrdiff_t start);
  void ShortestPath(std::ptrdiff_t start, std::ptrdiff_t size);
  // `best`, or a longer match at p from the table of every position.
  TMatch LongerOffGrid(std::ptrdiff_t p, TMatch best);

  TMatchFinder* finder_ = nullptr;
  const TBlockWriter* block_ = nullptr;
  std::vector<TStep> matches_;       // the longest match at each position of the stretch (Length < 3: none)
  std::vector<std::uint32_t> cost_;  // the fewest bits to reach each position
  std::vector<std::uint16_t> via_;
  std::vector<std::uint8_t> wholeOnly_;  // a match that may not be cut short   // the length of the last step there
  std::vector<TStep> steps_;
  TCosts costs_;
  // Every position of the piece by its next four bytes: the matches off
  // the grid that the finder's tables leave out.
  std::vector<std::int32_t> byteHead_, byteChain_;
  std::array<std::size_t, 29> topOfCode_{};  // the longest length of each length code
};

}  // namespace zarquex::tiledeflate
