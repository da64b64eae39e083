// Adler-32 as a processor without SSE2 computes it, one byte at a time:
// the checksum's own source built again without its vector path, so that
// the byte-wise loop is checked on every machine, not only on the ones
// that depend on it.
#pragma once

#include <cstdint>
#include <span>

namespace zarquex::testing {

std::uint32_t Adler32Bytewise(std::uint32_t adler, std::span<const std::uint8_t> bytes);

}  // namespace zarquex::testing
