#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "rom/uCompression.h"
#include "rom/lzhpack.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::ReadFixture;

Bytes Unpack(const Bytes& packed, std::size_t size) {
  TMemoryStream source(packed);
  TMemoryStream destination;
  LzhUnpack(source, destination, static_cast<std::uint32_t>(size));
  return destination.Bytes();
}

using testsupport::RandomBytes;

// Words drawn at random from a small vocabulary: many matches of all
// lengths and distances, and a symbol count well past the first rebuild.
Bytes WordSoup(std::size_t count, std::uint32_t seed) {
  static const char* const kWords[] = {"ring ", "tree ", "match ", "planet ", "strip ", "\n", "0x8000 ",
                                       "vektorion ", "pattern ", "layout ", "  ", "palette\t"};
  std::mt19937 random(seed);
  Bytes bytes;
  while (bytes.size() < count) {
    const std::string word = kWords[random() % std::size(kWords)];
    bytes.insert(bytes.end(), word.begin(), word.end());
    if (random() % 50 == 0) bytes.push_back(static_cast<std::uint8_t>(random()));
  }
  bytes.resize(count);
  return bytes;
}

Bytes Repeated(const Bytes& block, std::size_t times) {
  Bytes bytes;
  for (std::size_t k = 0; k < times; ++k) bytes.insert(bytes.end(), block.begin(), block.end());
  return bytes;
}

// The packer's choices for tiny inputs are forced, and the bits they make
// were worked out by hand from the start tree (see the unpacker's tests).
TEST(LzhPack, TinyInputsGiveTheHandDerivedStreams) {
  const struct {
    const char* what;
    Bytes data;
    Bytes packed;
  } cases[] = {
      {"nothing", {}, {}},
      {"one literal, padded with zero bits", {'A'}, {0xE6, 0x80}},
      {"literal, then a match at position 0", {'A', 'A', 'A', 'A'}, {0xE6, 0xC6, 0x00, 0x00}},
      {"the only place of 00 00 20 is in the start ring", {0x00, 0x00, 0x20}, {0x8C, 0xFF, 0x14}},
      {"60 spaces: one match one byte behind", Bytes(60, 0x20), {0xC5, 0x00, 0x00}},
      {"61 of a byte: literal and a match of 60", Bytes(61, 'A'), {0xE6, 0xF3, 0x40, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LzhPack(c.data), c.packed);
  }
}

TEST(LzhPack, RoundTrips) {
  Bytes allValues(256);
  for (std::size_t k = 0; k < allValues.size(); ++k) allValues[k] = static_cast<std::uint8_t>(k);
  Bytes spacesThenZeros(4036, 0x20);
  spacesThenZeros.resize(4096, 0x00);
  Bytes zerosThenSpaces(60, 0x00);
  zerosThenSpaces.resize(4096 + 500, 0x20);

  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"one byte", {0x7F}},
      {"two bytes, too short for a match", {0x20, 0x20}},
      {"every byte value", allValues},
      {"the start ring in ring order", spacesThenZeros},
      {"the start ring in write order and more spaces", zerosThenSpaces},
      {"one byte run, overlapping matches", Bytes(10000, 'x')},
      {"short period, overlapping matches", Repeated({1, 2, 3, 4, 5, 6, 7}, 15000)},
      {"period of exactly the ring size", Repeated(RandomBytes(4096, 1), 4)},
      {"period one past the ring size", Repeated(RandomBytes(4097, 2), 4)},
      {"random, every symbol a literal, one rebuild", RandomBytes(40000, 3)},
      {"random, several rebuilds", RandomBytes(150000, 4)},
      {"words, matches past several rebuilds", WordSoup(300000, 5)},
      {"independent fixture text", ReadFixture("text.bin")},
      {"independent fixture mixed", ReadFixture("mixed.bin")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.data.empty());
    const Bytes packed = LzhPack(c.data);
    // Exactly the size: the packer never sends a match past the data's end.
    EXPECT_TRUE(Unpack(packed, c.data.size()) == c.data);
  }
}

TEST(LzhPack, CompressesRepeatsAndBarelyGrowsNoise) {
  // Runs cost one length symbol and a 9-bit position per 60 bytes.
  EXPECT_LT(LzhPack(Bytes(6000, 0x20)).size(), 300u);
  EXPECT_LT(LzhPack(Repeated(RandomBytes(1000, 6), 20)).size(), 1000 * 9 / 8 + 19 * 1000 / 60 * 3);
  // A literal costs 8 or 9 bits from the start tree, fewer once its counts grow.
  EXPECT_LT(LzhPack(RandomBytes(50000, 7)).size(), 50000u * 9 / 8);
  EXPECT_LT(LzhPack(ReadFixture("text.bin")).size(), 1000u);  // the independent packer made 786 bytes
}

}  // namespace
}  // namespace zarquex
