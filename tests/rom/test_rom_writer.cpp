/*
 * Checks the functions that change a ROM image in memory: replacing a packed resource, writing a
 * palette, updating patterns and keeping the header in step. The tests edit a copy of an image,
 * read it back and compare it with the original, so they show what must stay as well as what must
 * change. For a resource the order of calls matters: ReadHeaderState first, then ReplaceResource,
 * then UpdateHeader with the state read before. Refused edits come back as a failed TResult with
 * its cause, and where a test compares the bytes afterwards they are unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/stream.h"
#include "rom/lzhpack.h"
#include "rom/resources.h"
#include "rom/rom_writer.h"
#include "tests/support/bytes.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::RandomBytes;
using testsupport::RunsAndNoise;

constexpr std::uint32_t kRecord = 16;  // level 1's layout
// Lies packed right behind record 16, so a new stream written too far over the old one would spoil
// it.
constexpr std::uint32_t kNeighbour = 17;

// A ROM with records 16 and 17 packed one after the other, their filler
// bytes set, and, if asked, a header whose end address and checksum are right.
Bytes SmallRom(const Bytes& resource, bool headerRight = true) {
  TRomBuilder builder;
  builder.SetResource(kRecord, resource);
  builder.SetResource(kNeighbour, RunsAndNoise(3000, 2));
  builder.SetRecordFiller(kRecord, 0xA1A2, 0xB1B2);
  Bytes rom = builder.Build();
  if (headerRight) {
    // The header holds the address of the last byte, not the size, hence the - 1. The checksum
    // covers nothing before 0x200, so writing these two fields does not alter it.
    StoreBE32(&rom[kHeaderRomEnd], static_cast<std::uint32_t>(rom.size() - 1));
    StoreBE16(&rom[kHeaderChecksum], RomChecksum(rom));
  }
  return rom;
}

// ASSERT macros need a function that returns void, so a failed read is noted with EXPECT and an
// empty vector goes back. The test fails either way, even where an empty resource is what the
// caller expects.
Bytes Resource(const Bytes& rom, std::uint32_t record) {
  TResult<Bytes> bytes = ReadResource(rom, record);
  EXPECT_TRUE(bytes) << bytes.Cause();
  return bytes ? *bytes : Bytes{};
}

// Bytes 2-5 of the record, counted from kResourceDirectory and not from the start of the image.
std::uint32_t PackedOffsetOf(const Bytes& rom, std::uint32_t record) { return ReadBE32(rom, RecordOffset(record) + 2); }

TEST(RomChecksum, SumsBigEndianWordsFromTheHeadersEnd) {
  Bytes rom(0x200, 0xFF);  // nothing before 0x200 counts
  EXPECT_EQ(RomChecksum(rom), 0);
  rom.insert(rom.end(), {0x12, 0x34, 0xFF, 0xFF, 0x00, 0x02});
  EXPECT_EQ(RomChecksum(rom), 0x1235);  // 0x1234 + 0xFFFF + 2, modulo 2^16
  rom.push_back(0x01);                  // an odd last byte is a high byte
  EXPECT_EQ(RomChecksum(rom), 0x1335);
}

TEST(ReplaceResource, UnchangedBytesWriteNothing) {
  const Bytes resource = RunsAndNoise(5000, 1);
  const Bytes original = SmallRom(resource);
  Bytes rom = original;
  const TResult<TResourceUpdate> update = ReplaceResource(rom, kRecord, resource);
  ASSERT_TRUE(update) << update.Cause();
  // The old stream is measured even when nothing changes, but neither the data, the record nor the
  // header is written.
  EXPECT_FALSE(update->Changed);
  EXPECT_EQ(update->OldPackedBytes, LzhPack(resource).size());
  EXPECT_EQ(rom, original);
}

// Where new data goes: in the old place when it fits in the bytes the old
// stream used, else at the end; the header follows only where it was right.
TEST(ReplaceResource, PlacesDataAndKeepsTheHeaderTrue) {
  const Bytes resource = RunsAndNoise(5000, 1);
  const std::size_t oldPacked = LzhPack(resource).size();
  Bytes smaller = resource;
  // Turning 1000 bytes into one run makes the stream shorter, so it fits the old place. Random
  // bytes hardly pack at all, so 6000 of them need more room than the old stream had.
  std::fill(smaller.begin() + 1000, smaller.begin() + 2000, std::uint8_t{7});
  const struct {
    const char* what;
    Bytes replacement;
    bool headerRight;
    bool oddRom;  // the ROM ends at an odd size before the replacement
    bool moved;
  } cases[] = {
      {"smaller: in place", smaller, true, false, false},
      {"larger: at the end", RandomBytes(6000, 3), true, false, true},
      {"larger, odd ROM: at the next even address", RandomBytes(6000, 3), true, true, true},
      {"wrong header stays wrong", RandomBytes(6000, 3), false, false, true},
      {"empty resource: in place", Bytes{}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The header is left alone here and set only after the odd byte is added. Both fields depend
    // on the final image: the extra 0x5A moves the end address by one and adds 0x5A00 to the
    // checksum.
    Bytes original = SmallRom(resource, false);
    if (c.oddRom) original.push_back(0x5A);
    if (c.headerRight) {
      StoreBE32(&original[kHeaderRomEnd], static_cast<std::uint32_t>(original.size() - 1));
      StoreBE16(&original[kHeaderChecksum], RomChecksum(original));
    }
    Bytes rom = original;
    // Has to be read before the replacement. Afterwards the size and the summed bytes differ, and
    // a header that was right would look wrong and be left stale.
    const THeaderState before = ReadHeaderState(rom);
    EXPECT_EQ(before.EndAddressRight, c.headerRight);
    EXPECT_EQ(before.ChecksumRight, c.headerRight);
    const TResult<TResourceUpdate> update = ReplaceResource(rom, kRecord, c.replacement);
    ASSERT_TRUE(update) << update.Cause();
    UpdateHeader(rom, before);

    EXPECT_TRUE(update->Changed);
    EXPECT_EQ(update->Moved, c.moved);
    EXPECT_EQ(update->OldPackedBytes, oldPacked);
    EXPECT_EQ(update->NewPackedBytes, LzhPack(c.replacement).size());
    EXPECT_EQ(Resource(rom, kRecord), c.replacement);
    EXPECT_EQ(Resource(rom, kNeighbour), Resource(original, kNeighbour));
    EXPECT_EQ(ReadBE32(rom, RecordOffset(kRecord) + 6), c.replacement.size());
    // A record is 12 bytes, of which bytes 2-5 hold the offset and 6-9 the unpacked size. The
    // words on either side are not the writer's to change and keep the filler from SmallRom.
    EXPECT_EQ(ReadBE16(rom, RecordOffset(kRecord)), 0xA1A2);
    EXPECT_EQ(ReadBE16(rom, RecordOffset(kRecord) + 10), 0xB1B2);
    const std::uint32_t oldAt = kResourceDirectory + PackedOffsetOf(original, kRecord);
    if (c.moved) {
      // Rounds up to an even address: a ROM of 1001 bytes gets the stream at 1002, one of 1000
      // bytes at 1000.
      EXPECT_EQ(update->Address, (original.size() + 1) & ~std::size_t{1});
      EXPECT_EQ(rom.size() % 2, 0u);
      // The end is made even too. A stream of 7 bytes at 1002 ends at 1009, so one more byte
      // brings the ROM to 1010.
      EXPECT_EQ(rom.size(), (update->Address + update->NewPackedBytes + 1) & ~std::size_t{1});
      Bytes unmoved(rom.begin(), rom.begin() + std::ptrdiff_t(original.size()));
      // Puts the old offset and size back into a copy of the image, the only 8 bytes from
      // kChecksumStart on that a move may change in the old part. The old stream itself stays
      // where it was, though record 16 no longer points at it.
      std::copy_n(original.begin() + RecordOffset(kRecord) + 2, 8, unmoved.begin() + RecordOffset(kRecord) + 2);
      EXPECT_TRUE(std::equal(original.begin() + kChecksumStart, original.end(), unmoved.begin() + kChecksumStart))
          << "old bytes left as they were";
    } else {
      EXPECT_EQ(update->Address, oldAt);
      EXPECT_EQ(rom.size(), original.size());
      // Past the new stream, the old one's bytes stay.
      EXPECT_TRUE(std::equal(original.begin() + oldAt + update->NewPackedBytes, original.end(),
                             rom.begin() + oldAt + update->NewPackedBytes));
    }
    EXPECT_EQ(update->Address - kResourceDirectory, PackedOffsetOf(rom, kRecord));
    // A right header has to be right again for the new bytes, while a wrong one must not be
    // repaired by accident.
    const THeaderState after = ReadHeaderState(rom);
    EXPECT_EQ(after.EndAddressRight, c.headerRight);
    EXPECT_EQ(after.ChecksumRight, c.headerRight);
    if (!c.headerRight) {
      EXPECT_TRUE(std::equal(original.begin(), original.begin() + kChecksumStart, rom.begin())) << "header kept";
    }
  }
}

// Only a stream as long as the old one's bytes fits its place: its length
// is what the unpacker used, not what the next resource's start allows.
TEST(ReplaceResource, FitsExactlyIntoTheBytesTheOldStreamUsed) {
  const Bytes resource = RunsAndNoise(5000, 1);
  const Bytes original = SmallRom(resource);
  const std::size_t oldPacked = LzhPack(resource).size();
  // Search a few edits for one whose stream has the old length exactly and
  // one a byte longer.
  bool sawEqual = false, sawLonger = false;
  // The packed length can't be chosen directly, so two bytes are varied until both lengths have
  // turned up. The second one is taken modulo 256: value 40 gives 280 - 256 = 24.
  for (std::uint8_t value = 0; value < 200 && !(sawEqual && sawLonger); ++value) {
    Bytes edited = resource;
    edited[2500] = value;
    edited[4000] = static_cast<std::uint8_t>(value * 7);
    const std::size_t packed = LzhPack(edited).size();
    if (packed != oldPacked && packed != oldPacked + 1) continue;
    Bytes rom = original;
    const TResult<TResourceUpdate> update = ReplaceResource(rom, kRecord, edited);
    ASSERT_TRUE(update) << update.Cause();
    // The limit is exact: a stream of the old length stays in place, one byte more sends it to the
    // end of the ROM.
    EXPECT_EQ(update->Moved, packed > oldPacked) << "new stream " << packed << " bytes, old " << oldPacked;
    (packed == oldPacked ? sawEqual : sawLonger) = true;
  }
  // Without this the test would pass with nothing checked if no edit gave the wanted lengths.
  EXPECT_TRUE(sawEqual && sawLonger) << "no edit gave a stream of the lengths wanted";
}

TEST(ReplaceResource, LeavesSharedDataAndRefusesWhatPasses4MiB) {
  const Bytes resource = RunsAndNoise(5000, 1);
  Bytes smaller = resource;
  smaller.resize(1000);
  {
    SCOPED_TRACE("another record starts inside the old stream's bytes");
    Bytes rom = SmallRom(resource);
    // Record 8 now shares record 16's stream from its first byte. The smaller data would fit
    // there, but writing it in place would change what record 8 unpacks to, so it has to move.
    StoreBE32(&rom[RecordOffset(8) + 2], PackedOffsetOf(rom, kRecord));
    StoreBE32(&rom[RecordOffset(8) + 6], static_cast<std::uint32_t>(resource.size()));
    const TResult<TResourceUpdate> update = ReplaceResource(rom, kRecord, smaller);
    ASSERT_TRUE(update) << update.Cause();
    EXPECT_TRUE(update->Moved);
    EXPECT_EQ(Resource(rom, 8), resource);
  }
  {
    SCOPED_TRACE("a ROM that would pass 4 MiB");
    Bytes original = SmallRom(resource);
    // Leaves 100 bytes below 4 MiB, far fewer than 6000 random bytes need when packed.
    original.resize(kMaxRomBytes - 100, 0);
    Bytes rom = original;
    const Bytes larger = RandomBytes(6000, 3);
    const TResult<TResourceUpdate> update = ReplaceResource(rom, kRecord, larger);
    ASSERT_FALSE(update);
    // The original size is even here, so the stream would start right at the old end and only the
    // new end needs rounding.
    const std::size_t end = (original.size() + LzhPack(larger).size() + 1) & ~std::size_t{1};
    EXPECT_EQ(update.Cause(), "resource directory record 16 does not fit: the ROM image would grow to " +
                                  std::to_string(end) +
                                  " bytes, past the 4194304 bytes (4 MiB) the console reaches without a mapper");
    // The limit is checked before the first write, so a refusal leaves data, record and size
    // alone.
    EXPECT_EQ(rom, original);
    // What fits in its place still goes.
    ASSERT_TRUE(ReplaceResource(rom, kRecord, smaller));
    EXPECT_EQ(rom.size(), original.size());
  }
  {
    SCOPED_TRACE("a ROM that ends inside the record");
    // The record's bytes 0-6 are there, but the unpacked size runs to byte 9.
    Bytes rom(RecordOffset(kRecord) + 7, 0);
    const TResult<TResourceUpdate> update = ReplaceResource(rom, kRecord, smaller);
    ASSERT_FALSE(update);
    EXPECT_EQ(update.Cause(), "ROM image ends inside resource directory record 16");
  }
}

TEST(WritePalette, ChangesOnlyTheColourBits) {
  Bytes original = SmallRom(Bytes(10, 1));
  // The image is stretched with zeros to the end of the last palette, so that palette 6 lies
  // wholly inside it.
  original.resize(PaletteOffset(255) + kPaletteBytes, 0);
  const std::uint32_t at = PaletteOffset(6);  // level 7
  // The words run from 0xF111 to 0xF150 and carry ignored bits as well as colour bits, so losing
  // the ignored ones would show.
  for (std::size_t k = 0; k < 64; ++k) StoreBE16(&original[at + 2 * k], static_cast<std::uint16_t>(0xF111 + k));
  std::array<std::uint16_t, 64> colours{};
  for (std::size_t k = 0; k < 64; ++k) colours[k] = ReadBE16(original, at + 2 * k);
  colours[3] = 0x0EEE;         // all colour bits set
  colours[9] ^= 0xF111;  // only the bits the pictures ignore differ: no change
  Bytes rom = original;
  const TResult<std::size_t> changed = WritePalette(rom, 6, colours);
  ASSERT_TRUE(changed) << changed.Cause();
  // Counts the colours that changed, not the bytes or the colours given. Word 3 is the only one
  // whose colour bits differ.
  EXPECT_EQ(*changed, 1u);
  EXPECT_EQ(ReadBE16(rom, at + 6), 0xFFFE);  // 0xF114's bits 0, 4, 8, 12-15 kept
  rom[at + 6] = original[at + 6];
  rom[at + 7] = original[at + 7];
  // With word 3 put back the whole image matches, which shows that nothing else was written,
  // neither word 9 nor the header.
  EXPECT_EQ(rom, original);

  // Holds 100 of the palette's 128 bytes. LoadLevel reads missing colours as zero, but a write is
  // refused.
  Bytes shortRom(PaletteOffset(6) + 100, 0);
  const TResult<std::size_t> refused = WritePalette(shortRom, 6, colours);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Cause(), "ROM image ends before the end of the palette at 0x5FF00");
}

TEST(UpdatePatterns, WritesOnlyChangedPatternsAndKeepsTheSize) {
  const Bytes original = RandomBytes(3 * 32 + 5, 4);  // three patterns and 5 bytes more
  Bytes edited(original.begin(), original.begin() + 64);
  // Byte 40 is byte 8 of pattern 1, as 40 / 32 = 1. The XOR with a value other than zero makes
  // sure that it really changes.
  edited[40] ^= 0x11;  // pattern 1
  const struct {
    const char* what;
    Bytes patterns;
    std::size_t changed;
  } cases[] = {
      {"nothing given", {}, 0},
      {"the same two patterns", Bytes(original.begin(), original.begin() + 64), 0},
      {"pattern 1 changed", edited, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes resource = original;
    const TResult<std::size_t> changed = UpdatePatterns(resource, c.patterns);
    ASSERT_TRUE(changed) << changed.Cause();
    EXPECT_EQ(*changed, c.changed);
    ASSERT_EQ(resource.size(), original.size());
    EXPECT_TRUE(std::equal(c.patterns.begin(), c.patterns.end(), resource.begin()));
    // Patterns are matched from the start of the resource. What lies past those given stays,
    // including the 5 bytes that make no whole pattern.
    EXPECT_TRUE(std::equal(original.begin() + std::ptrdiff_t(c.patterns.size()), original.end(),
                           resource.begin() + std::ptrdiff_t(c.patterns.size())));
  }
  // The resource has 101 bytes, and 101 / 32 gives 3 whole patterns, so a fourth is refused
  // instead of making it grow. An input of no bytes passes both checks and changes nothing.
  const struct {
    std::size_t bytes;
    const char* cause;
  } refusals[] = {
      {33, "33 bytes of patterns are not whole patterns of 32 bytes"},
      {4 * 32, "4 patterns given, the pattern resource holds 3"},
  };
  for (const auto& r : refusals) {
    Bytes resource = original;
    const TResult<std::size_t> changed = UpdatePatterns(resource, Bytes(r.bytes, 0));
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.Cause(), r.cause);
    EXPECT_EQ(resource, original);
  }
}

}  // namespace
}  // namespace zarquex
