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

// Bits a length or a distance costs beyond its Huffman code: its code's
// index (length 3 to 258 -> 0 to 28, distance 1 to 32768 -> 0 to 29) and
// its extra bits.
unsigned LengthCodeOf(std::size_t length);
unsigned LengthExtraBits(unsigned code);
unsigned DistanceCodeOf(std::ptrdiff_t distance);
unsigned DistanceExtraBits(unsigned code);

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
