// Adler-32 (RFC 1950), the checksum that ends a zlib stream.
#pragma once

#include <cstdint>
#include <span>

namespace zarquex {

// `adler` continued over `bytes`; 1 starts a fresh checksum. Halves of
// `adler` at or above 65521, which no checksum has, are first taken modulo
// 65521. On x86-64 most of the work is done with SSE2.
std::uint32_t Adler32(std::uint32_t adler, std::span<const std::uint8_t> bytes);

// The same one byte at a time: what processors without SSE2 run, and what
// the vector form leaves to it at the end of a buffer. Exposed so that it is
// checked on every machine, not only on the ones that depend on it.
std::uint32_t Adler32Bytewise(std::uint32_t adler, std::span<const std::uint8_t> bytes);

}  // namespace zarquex
