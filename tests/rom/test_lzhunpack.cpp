#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "rom/uCompression.h"
#include "tests/support/files.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::ReadFixture;

Bytes Unpack(const Bytes& packed, std::uint32_t size) {
  TMemoryStream source(packed);
  TMemoryStream destination;
  LzhUnpack(source, destination, size);
  return destination.Bytes();
}

// Streams packed by an independent LZHUF encoder. mixed.bin is 56,055
// symbols long, so its tree is rebuilt twice on the way.
TEST(LzhUnpack, ReproducesIndependentlyPackedFixtures) {
  for (const char* name : {"text", "mixed"}) {
    SCOPED_TRACE(name);
    const Bytes expected = ReadFixture(std::string(name) + ".bin");
    const Bytes packed = ReadFixture(std::string(name) + ".lzh");
    ASSERT_FALSE(expected.empty());
    ASSERT_FALSE(packed.empty());
    Bytes unpacked = Unpack(packed, static_cast<std::uint32_t>(expected.size()));
    ASSERT_GE(unpacked.size(), expected.size());
    ASSERT_LE(unpacked.size(), expected.size() + 59);
    unpacked.resize(expected.size());
    EXPECT_TRUE(unpacked == expected);
  }
}

TEST(LzhUnpack, ReadsFromAFileStream) {
  const Bytes expected = ReadFixture("mixed.bin");
  TFileReadStream source(std::string(ZARQUEX_TEST_DATA) + "/mixed.lzh");
  ASSERT_TRUE(source.IsOpen());
  TMemoryStream destination;
  LzhUnpack(source, destination, static_cast<std::uint32_t>(expected.size()));
  Bytes unpacked = destination.Bytes();
  unpacked.resize(expected.size());
  EXPECT_TRUE(unpacked == expected);
}

// Streams put together bit by bit from the start tree. In it, leaf s sits
// at node s and node 314 + k has children 2k and 2k + 1, so a symbol's
// code is read off by halving its node number up to the root (626); the
// first code bit is the last step's parity:
//   symbol 256 (match of 3)  -> 1000 1100
//   symbol 313 (match of 60) -> 1100 0101
//   symbol 65  ('A')         -> 1110 0110 1
// Counting the first symbol swaps its leaf with node 313's (the last node
// of frequency 1) and only raises counts above, so after an 'A' symbol 313
// has the code 'A' had and symbol 256 keeps its own. Positions: upper six bits 0 -> 000,
// upper 63 -> 1111 1111, then six plain bits.
struct THandStream {
  const char* what;
  Bytes packed;
  std::uint32_t size;
  Bytes expected;
};

Bytes Repeat(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }

TEST(LzhUnpack, HandAssembledStreams) {
  const std::vector<THandStream> cases = {
      // 256, position 4037 (63 | 000101): starts at ring byte 4094, two of
      // the zero bytes, then wraps to the spaces at ring byte 0.
      {"match into the start ring", {0x8C, 0xFF, 0x14}, 3, {0x00, 0x00, 0x20}},
      // 313, position 0: the byte just behind the write position, a space.
      {"match of 60 spaces", {0xC5, 0x00, 0x00}, 60, Repeat(0x20, 60)},
      {"match crossing the size is copied whole", {0xC5, 0x00, 0x00}, 1, Repeat(0x20, 60)},
      // 'A', then 256 at position 0.
      {"position 0 repeats the last byte", {0xE6, 0xC6, 0x00, 0x00}, 4, Repeat('A', 4)},
      // 'A', then 313 (now coded like 'A' was) at position 0.
      {"last match ends exactly at the size", {0xE6, 0xF3, 0x40, 0x00}, 61, Repeat('A', 61)},
      {"last match runs 59 past the size", {0xE6, 0xF3, 0x40, 0x00}, 2, Repeat('A', 61)},
      {"one literal", {0xE6, 0x80}, 1, {'A'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Unpack(c.packed, c.size), c.expected);
  }
}

TEST(LzhUnpack, SizeZeroReadsAndWritesNothing) {
  TMemoryStream source(Bytes{0x8C, 0xFF, 0x14});
  source.Seek(1);
  TMemoryStream destination;
  LzhUnpack(source, destination, 0);
  EXPECT_EQ(source.Position(), 1u);
  EXPECT_EQ(destination.Size(), 0u);
}

// Bits are fetched a byte at a time while 8 or fewer are left unread, so
// the 22 bits of the 3-byte stream leave the reader one byte further on,
// whatever is buffered behind the scenes.
TEST(LzhUnpack, SourceStopsOneByteAfterTheLastBitsUsed) {
  TMemoryStream source(Bytes{0x55, 0x8C, 0xFF, 0x14, 0xAA, 0xBB, 0xCC});
  source.Seek(1);
  TMemoryStream destination;
  LzhUnpack(source, destination, 3);
  EXPECT_EQ(source.Position(), 5u);
  EXPECT_EQ(destination.Position(), 3u);
}

TEST(LzhUnpack, WritesFromTheDestinationPosition) {
  TMemoryStream destination(Bytes{1, 2, 3, 4});
  destination.Seek(2);
  TMemoryStream source(Bytes{0x8C, 0xFF, 0x14});
  LzhUnpack(source, destination, 3);
  EXPECT_EQ(destination.Bytes(), (Bytes{1, 2, 0x00, 0x00, 0x20}));
  EXPECT_EQ(destination.Position(), 5u);
}

TEST(LzhUnpack, DrySourceStillProducesTheSize) {
  for (std::uint32_t size : {1u, 100u, 70000u}) {
    SCOPED_TRACE(size);
    const Bytes fromNothing = Unpack({}, size);
    EXPECT_GE(fromNothing.size(), size);
    EXPECT_LE(fromNothing.size(), size + 59u);
    // A source of zero bytes is the same as no source at all.
    EXPECT_EQ(Unpack(Repeat(0, size / 2), size), fromNothing);
  }
}

TEST(LzhUnpack, TruncatedStreamKeepsItsGoodPrefix) {
  const Bytes expected = ReadFixture("text.bin");
  Bytes packed = ReadFixture("text.lzh");
  packed.resize(packed.size() / 2);
  const Bytes unpacked = Unpack(packed, static_cast<std::uint32_t>(expected.size()));
  ASSERT_GE(unpacked.size(), expected.size());
  // Half of the packed bits give well over a fifth of the text back intact.
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + expected.size() / 5, unpacked.begin()));
}

TEST(LzhUnpack, NoStateCarriesOverBetweenCalls) {
  const Bytes text = ReadFixture("text.bin");
  const Bytes packed = ReadFixture("text.lzh");
  const auto size = static_cast<std::uint32_t>(text.size());
  const Bytes first = Unpack(packed, size);
  // A different stream in between leaves a changed tree and ring behind.
  Unpack(ReadFixture("mixed.lzh"), 50000);
  EXPECT_EQ(Unpack(packed, size), first);
  EXPECT_EQ(Unpack({0xE6, 0xC6, 0x00, 0x00}, 4), Repeat('A', 4));
}

}  // namespace
}  // namespace zarquex
