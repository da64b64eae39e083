// The checksum's source under another name, with its vector path left out.
#include "tests/deflate/adler32_bytewise.h"

#define ZARQUEX_ADLER32_BYTEWISE 1
#define zarquex zarquex_bytewise
#include "deflate/adler32.cpp"
#undef zarquex

std::uint32_t zarquex::testing::Adler32Bytewise(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  return zarquex_bytewise::Adler32(adler, bytes);
}
