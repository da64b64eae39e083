// LZHUF packing, the inverse of LzhUnpack: what the ROM write-back repacks
// resources with, and what the demo ROM and the tests are packed with.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarquex {

// Packs `data` into an LZHUF bit stream that LzhUnpack, given data.size()
// as the size, turns back into exactly `data`: no byte more. The game's
// unpacker copies a last match whole even where it runs past the size it
// was asked for, so the stream never holds a match that ends past the
// data's end. The stream carries no length; its last byte is padded with
// zero bits. Empty input gives an empty stream. The same input always gives
// the same stream.
//
// The parse is chosen by cost: a few passes, each picking the cheapest
// sequence of literals and matches under the code lengths that the
// adaptive code had, position by position, when the previous pass's parse
// was sent; the smallest stream of the passes is kept.
std::vector<std::uint8_t> LzhPack(std::span<const std::uint8_t> data);

// The plain greedy parse: at each position the longest match the finder
// sees (the nearest among equals), else a literal. The cost-based parse
// starts from its code lengths; it is kept as the baseline that LzhPack is
// measured against. Same contract as LzhPack.
std::vector<std::uint8_t> LzhPackGreedy(std::span<const std::uint8_t> data);

}  // namespace zarquex
