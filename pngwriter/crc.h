// CRC-32 of ISO 3309 / ITU-T V.42, as PNG chunk frames carry it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zarquex {

// Runs the CRC register over `count` bytes (count <= 0 leaves it unchanged).
// Start with 0xFFFFFFFF and complement the end result.
std::uint32_t AddToCrc(std::uint32_t crc, const void* bytes, std::ptrdiff_t count);

}  // namespace zarquex
