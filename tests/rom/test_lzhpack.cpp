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
    // Exactly the size: the packer never sends a match past the data's end.
    EXPECT_TRUE(Unpack(LzhPack(c.data), c.data.size()) == c.data);
    EXPECT_TRUE(Unpack(LzhPackGreedy(c.data), c.data.size()) == c.data) << "greedy";
  }
}

// The stream's last match is cut at the data's end: the game's unpacker
// would copy a longer one whole, past the buffer it was given.
TEST(LzhPack, NeverSendsAMatchPastTheEnd) {
  const Bytes block = RandomBytes(100, 8);
  Bytes tail = Repeated(block, 2);
  tail.resize(150);  // the second copy ends 50 bytes into a 100-byte repeat
  for (const Bytes& data : {tail, Bytes(4, 'A'), Bytes(62, 'A'), Repeated({9, 8}, 31)}) {
    for (const bool greedy : {false, true}) {
      const Bytes packed = greedy ? LzhPackGreedy(data) : LzhPack(data);
      EXPECT_TRUE(Unpack(packed, data.size()) == data) << data.size() << " bytes, greedy " << greedy;
    }
  }
}

// The parse by cost against the independent encoder's streams and against
// our own greedy parse of the same data.
TEST(LzhPack, PacksSmallerThanTheIndependentEncoderAndTheGreedyParse) {
  const struct {
    const char* name;
    double mostOfIndependent;  // the measured ratios are 0.938 and 0.992
  } cases[] = {{"text", 0.98}, {"mixed", 0.995}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = ReadFixture(std::string(c.name) + ".bin");
    const Bytes independent = ReadFixture(std::string(c.name) + ".lzh");
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(independent.empty());
    const Bytes packed = LzhPack(data);
    EXPECT_TRUE(Unpack(packed, data.size()) == data);
    EXPECT_LE(static_cast<double>(packed.size()), c.mostOfIndependent * static_cast<double>(independent.size()));
    EXPECT_LT(packed.size(), LzhPackGreedy(data).size());
  }
}

// The bits LzhUnpack reports are what the stream takes: our packer pads
// only its last byte, so they round up to its length, however much more
// the source holds behind it.
TEST(LzhPack, StreamLengthIsWhatTheUnpackerUsed) {
  for (const Bytes& data : {Bytes{'A'}, ReadFixture("text.bin"), WordSoup(50000, 9), RandomBytes(3000, 10)}) {
    Bytes packed = LzhPack(data);
    const std::size_t length = packed.size();
    packed.resize(length + 100, 0xA5);
    TMemoryStream source(packed);
    TMemoryStream destination;
    const std::uint64_t bits = LzhUnpack(source, destination, static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ((bits + 7) / 8, length) << data.size() << " bytes";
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
