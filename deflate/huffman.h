// Length-limited Huffman codes for deflate (RFC 1951, 3.2.2): code lengths
// by package-merge, which gives the cheapest prefix code whose longest code
// is at most the limit (15 bits for literals, lengths and distances, 7 for
// the code-length alphabet), and the canonical codes of those lengths.
#pragma once

#include <cstdint>
#include <span>

namespace zarquex {

// Code lengths for `frequencies` with no code longer than `maxBits`;
// symbols of frequency 0 get length 0. The code is always complete: where
// fewer than two symbols occur, the lowest unused symbols get a code as
// well, since a decoder may refuse a code of one symbol. `lengths` has the
// size of `frequencies`, which is at most 2^maxBits.
void LimitedCodeLengths(std::span<const std::uint32_t> frequencies, unsigned maxBits,
                        std::span<std::uint8_t> lengths);

// The canonical code of every symbol with a length, bit-reversed so that
// TBitWriter::Put sends its most significant bit first.
void CanonicalCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace zarquex
