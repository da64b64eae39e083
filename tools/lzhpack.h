// An LZHUF packer, the inverse of LzhUnpack: test data and demo ROMs are
// packed with it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zarquex {

// Packs `data` into an LZHUF bit stream that LzhUnpack, given data.size(),
// turns back into `data`. The stream carries no length; its last byte is
// padded with zero bits. Empty input gives an empty stream.
std::vector<std::uint8_t> LzhPack(std::span<const std::uint8_t> data);

}  // namespace zarquex
