// The map encoder's block writer: the symbols its parse chooses, gathered
// into one Huffman block at a time and written with dynamic codes (limited
// to 15 bits by package-merge), fixed codes or stored, whichever is
// shortest. Stored input is held back so that stored blocks in a row become
// one run of pieces of 65,535 bytes: the output never exceeds the stored
// size of the input by more than the format's framing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "deflate/bit_writer.h"

namespace zarquex::tiledeflate {

constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMinMatch = 3;
constexpr unsigned kLitLenCodes = 286;
constexpr unsigned kDistCodes = 30;
// Symbols of one Huffman block: smaller blocks follow the changing content
// of a map more closely, larger ones spend fewer bytes on code tables.
constexpr std::size_t kBlockSymbols = 16384;

// RFC 1951, 3.2.5: the base and extra bits of each length and distance code.
inline constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr std::array<std::uint16_t, 30> kDistBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                         33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                         1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::array<std::uint8_t, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code of each length, and of each distance: distances 1 to 256 by
// (distance - 1), larger ones by 256 + ((distance - 1) >> 7).
inline constexpr std::array<std::uint8_t, kMaxMatch + 1> kLengthCodes = [] {
  std::array<std::uint8_t, kMaxMatch + 1> codes{};
  for (unsigned code = 0; code < 29; ++code) {
    const unsigned end = code == 28 ? kMaxMatch + 1 : kLengthBase[code + 1];
    for (unsigned length = kLengthBase[code]; length < end; ++length) codes[length] = static_cast<std::uint8_t>(code);
  }
  codes[kMaxMatch] = 28;
  return codes;
}();
inline constexpr std::array<std::uint8_t, 512> kDistanceCodes = [] {
  std::array<std::uint8_t, 512> codes{};
  for (unsigned code = 0; code < kDistCodes; ++code) {
    const unsigned first = kDistBase[code], count = 1u << kDistExtra[code];
    for (unsigned d = first; d < first + count; ++d) {
      codes[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(code);
    }
  }
  return codes;
}();

// Bits a length or a distance costs beyond its Huffman code: its code's
// index (length 3 to 258 -> 0 to 28, distance 1 to 32768 -> 0 to 29) and
// its extra bits.
inline unsigned LengthCodeOf(std::size_t length) { return kLengthCodes[length]; }
inline unsigned LengthExtraBits(unsigned code) { return kLengthExtra[code]; }
inline unsigned DistanceCodeOf(std::size_t distance) {
  return kDistanceCodes[distance <= 256 ? distance - 1 : 256 + ((distance - 1) >> 7)];
}
inline unsigned DistanceExtraBits(unsigned code) { return kDistExtra[code]; }

class TBlockWriter {
 public:
  TBlockWriter();

  // Starts a piece whose bytes are `input`: the offsets of Flush count from it.
  void Begin(const std::uint8_t* input);
  void AddLiteral(std::uint8_t byte) {
    symbols_.push_back({byte, 0});
    ++litFreq_[byte];
  }
  void AddMatch(std::size_t length, std::ptrdiff_t distance);
  bool Full() const { return symbols_.size() >= kBlockSymbols - 1; }
  bool Empty() const { return symbols_.empty(); }
  // How often each symbol occurs in the block so far.
  const std::array<std::uint32_t, kLitLenCodes>& LiteralCounts() const { return litFreq_; }
  const std::array<std::uint32_t, kDistCodes>& DistanceCounts() const { return distFreq_; }
  // Writes the symbols gathered for input [start, end) as one block and
  // starts a new one; a stored block is held back (see WriteStored).
  void Flush(TBitWriter& out, std::ptrdiff_t start, std::ptrdiff_t end, bool final);
  // Writes the stored input held back, as the final block with `final`.
  void WriteStored(TBitWriter& out, bool final);

 private:
  // One literal (Distance 0) or one match.
  struct TSymbol {
    std::uint16_t LitLen;
    std::uint16_t Distance;
  };
  const std::uint8_t* input_ = nullptr;
  std::vector<TSymbol> symbols_;
  std::array<std::uint32_t, kLitLenCodes> litFreq_{};
  std::array<std::uint32_t, kDistCodes> distFreq_{};
  std::ptrdiff_t storedStart_ = 0, storedEnd_ = 0;
};

}  // namespace zarquex::tiledeflate
