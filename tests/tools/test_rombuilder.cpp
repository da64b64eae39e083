/*
 * Checks the ROM image a TRomBuilder produces, mostly against offsets and bytes written out by
 * hand rather than taken from the builder's own constants. Records, palettes, packed data or whole
 * levels are set first, then Build() returns the image, which is compared directly or read back
 * through a TMemoryStream and UnpackResource. Each test makes its own builder, so no state passes
 * between them. The last test covers WriteFileBytes on its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/stream.h"
#include "rom/resources.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The range is not checked: at + count must not exceed bytes.size(), so tests assert the image
// size before slicing.
Bytes Slice(const Bytes& bytes, std::size_t at, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
}

// Consecutive values make every entry distinct, so a palette written in the wrong order or at the
// wrong offset shows up.
std::array<std::uint16_t, 64> Colours(std::uint16_t base) {
  std::array<std::uint16_t, 64> words{};
  for (std::size_t k = 0; k < words.size(); ++k) words[k] = static_cast<std::uint16_t>(base + k);
  return words;
}

TEST(RomBuilder, EmptyImageHasOnlyTheCartridgeHeader) {
  TRomBuilder builder;
  Bytes image = builder.Build();
  ASSERT_EQ(image.size(), 0x68000u);
  EXPECT_EQ(Slice(image, 0x100, 4), (Bytes{'S', 'E', 'G', 'A'}));
  // With the four letters blanked, one comparison proves that every other byte is zero.
  std::fill(image.begin() + 0x100, image.begin() + 0x104, std::uint8_t{0});
  EXPECT_EQ(image, Bytes(0x68000, 0));

  builder.SetCartridgeHeader(false);
  EXPECT_EQ(builder.Build(), Bytes(0x68000, 0));
}

TEST(RomBuilder, PlacesRecordsPalettesAndData) {
  TRomBuilder builder;
  const Bytes first{1, 2, 3};
  const Bytes second{4, 5};
  EXPECT_EQ(builder.AddData(first), 0x48000u);
  // Data is laid end to end without padding: three bytes at 0x48000 put the next at 0x48003. These
  // offsets are 0x20000 below the image positions.
  EXPECT_EQ(builder.AddData(second), 0x48003u);
  builder.SetRecord(271, 0x89ABCDEFu, 0x01020304u);
  builder.SetRecordFiller(3, 0xA1A2, 0xB1B2);
  builder.SetPalette(255, Colours(0x0E40));

  const Bytes image = builder.Build();
  ASSERT_EQ(image.size(), 0x68005u);
  EXPECT_EQ(Slice(image, 0x68000, 5), (Bytes{1, 2, 3, 4, 5}));
  // Record 271 starts at 0x20000 + 271 * 12 = 0x20CB4: a filler word, the big-endian address and
  // size, then a second filler word.
  EXPECT_EQ(Slice(image, 0x20CB4, 12), (Bytes{0, 0, 0x89, 0xAB, 0xCD, 0xEF, 1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(Slice(image, 0x20024, 12), (Bytes{0xA1, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0, 0xB1, 0xB2}));
  EXPECT_EQ(Slice(image, 0x67B80, 4), (Bytes{0x0E, 0x40, 0x0E, 0x41}));
  EXPECT_EQ(ReadBE16(image, 0x67B80 + 126), 0x0E40 + 63);
  // This number is 21760, the first record that would start at 0x5FC00, where the palettes begin.
  EXPECT_THROW(builder.SetRecord((0x5FC00 - 0x20000) / 12, 0, 0), std::out_of_range);
}

TEST(RomBuilder, SetLevelUsesTheLevelsRecordsAndPalette) {
  const Bytes layout(5000, 0x11);
  const Bytes patterns{9, 8, 7, 6, 5, 4, 3, 2, 1};
  TRomBuilder builder;
  builder.SetLevel(7, layout, patterns, Colours(0x0200));
  TMemoryStream rom(builder.Build());
  // Level 7 has index 6, hence records 16 + 6 and 8 + 6, and its palette at 0x5FC00 + 6 * 128 =
  // 0x5FF00.
  EXPECT_EQ(UnpackResource(rom, 22)->Bytes(), layout);
  EXPECT_EQ(UnpackResource(rom, 14)->Bytes(), patterns);
  const Bytes image(rom.Data().begin(), rom.Data().end());
  EXPECT_EQ(ReadBE16(image, 0x5FF00), 0x0200);
  EXPECT_EQ(ReadBE32(image, 0x200C0 + 6), 0u);  // level 1's record untouched
}

// Two levels, given resources whose packed forms are known by hand (see
// the packer's tests), against the image stated byte by byte: level 0 is
// index 255 (records 271 and 263, palette at 0x67B80), level 1 index 0
// (records 16 and 8, palette at 0x5FC00); packed data follows in call order
// from 0x68000, whose packed offset is 0x48000.
TEST(RomBuilder, BuildGivesTheStatedImageEveryTime) {
  TRomBuilder builder;
  builder.SetLevel(0, Bytes{'A'}, Bytes(60, 0x20), Colours(0x0100));
  builder.SetLevel(1, Bytes{'A', 'A', 'A', 'A'}, Bytes{}, Colours(0x0200));

  Bytes expected(0x68009, 0);
  const auto put = [&expected](std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put(0x100, {'S', 'E', 'G', 'A'});
  put(0x20CB4, {0, 0, 0x00, 0x04, 0x80, 0x00, 0, 0, 0, 1, 0, 0});     // layout of index 255: 1 byte
  put(0x20C54, {0, 0, 0x00, 0x04, 0x80, 0x02, 0, 0, 0, 60, 0, 0});    // its patterns: 60 bytes
  put(0x200C0, {0, 0, 0x00, 0x04, 0x80, 0x05, 0, 0, 0, 4, 0, 0});     // layout of index 0: 4 bytes
  // Empty patterns add no packed bytes, so this address equals the end of the data.
  put(0x20060, {0, 0, 0x00, 0x04, 0x80, 0x09, 0, 0, 0, 0, 0, 0});     // its patterns: none
  for (std::size_t k = 0; k < 64; ++k) {
    put(0x67B80 + 2 * k, {0x01, static_cast<std::uint8_t>(k)});
    put(0x5FC00 + 2 * k, {0x02, static_cast<std::uint8_t>(k)});
  }
  put(0x68000, {0xE6, 0x80, 0xC5, 0x00, 0x00, 0xE6, 0xC6, 0x00, 0x00});

  const Bytes image = builder.Build();
  ASSERT_EQ(image.size(), expected.size());
  // Going byte by byte names the first offset that differs.
  for (std::size_t at = 0; at < image.size(); ++at) {
    ASSERT_EQ(image[at], expected[at]) << "byte 0x" << std::hex << at;
  }
  // A second Build() must not append or pack anything again.
  EXPECT_EQ(builder.Build(), expected);
}

TEST(RomBuilder, WriteFileBytes) {
  const testsupport::TTempDir dir;
  // Zero, 0xFF and the CR LF pair would expose a text-mode or string-based write.
  const Bytes bytes{0, 1, 2, 0xFF, 0x0D, 0x0A};
  const std::string path = dir.File("rom.bin");
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  EXPECT_EQ(testsupport::ReadFileBytes(path), bytes);
  EXPECT_FALSE(WriteFileBytes((dir.Path() / "missing" / "rom.bin").string(), bytes));
}

}  // namespace
}  // namespace zarquex
