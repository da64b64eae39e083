// The map encoder's parse by cost: for a stretch of a piece, the literals
// and matches whose bits add up to the least under the stretch's own
// Huffman code lengths. Each position offers a literal, the longest match
// found there and the nearer, shorter ones the finder met on its way (each
// longer than every nearer one: a shorter match with fewer distance bits
// often pays where the next match starts anyway), each of which may be cut
// short (to any length up to 16, to the longest of each length code, to
// any length that ends on the grid); a shortest path through the stretch
// picks among them. Inside a match of two tile rows or more (16-bit
// pixels; four of palette bytes) the finder is asked only where a tile row
// starts, where what follows may change: the match goes on elsewhere. The
// code lengths come from a greedy parse of the stretch, with the counts of
// the block being gathered.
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
  // `best`, or a longer match at p from the table of every position (each
  // one longer than the best so far kept among the position's matches).
  TMatch LongerOffGrid(std::ptrdiff_t p, TMatch best);
  // Keeps, from the matches the finder found at a position, those nearer
  // and shorter than `longest` that no nearer one is as long as.
  void KeepNearer(const TMatch& longest, std::ptrdiff_t room);

  TMatchFinder* finder_ = nullptr;
  const TBlockWriter* block_ = nullptr;
  std::vector<TStep> matches_;       // the longest match at each position of the stretch (Length < 3: none)
  std::vector<std::uint32_t> cost_;  // the fewest bits to reach each position
  std::vector<std::uint16_t> via_;   // the length of the last step there
  std::vector<std::uint8_t> wholeOnly_;  // a match that may not be cut short
  std::vector<TStep> steps_;
  // Nearer, shorter matches than the longest at each position, by distance,
  // one of a distance code at most: the positions' in turn, a count each.
  std::vector<TStep> alternatives_;
  std::vector<std::uint8_t> alternativeCount_;
  std::vector<TMatch> frontier_;  // the matches found at the position being searched
  TCosts costs_;
  std::size_t skipInside_ = 128;  // inside a match this long, the finder is asked at tile rows only
  // Every position of the piece by its next four bytes: the matches off
  // the grid that the finder's tables leave out.
  std::vector<std::int32_t> byteHead_, byteChain_;
  std::array<std::size_t, 29> topOfCode_{};  // the longest length of each length code
};

}  // namespace zarquex::tiledeflate
