/*
 * Checks that a level number leads to the right bytes of a ROM image: two directory records, the
 * packed layout and patterns they point at, and a palette. Tests that need an image build their
 * own with TRomBuilder, pass it to LoadLevel or UnpackResource as a memory or file stream, and
 * compare the outcome with the plain bytes that went in or with LzhUnpack's own output. Others cut
 * the image short or make file reads fail, to pin down which shortage is an error with a named
 * cause and which just reads as zeros.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/faults.h"
#include "platform/stream.h"
#include "rom/resources.h"
#include "rom/uCompression.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "rom/lzhpack.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

using testsupport::RunsAndNoise;

// Gives 64 words that climb by 2, so 0x0E00 runs to 0x0E7E. The bases that meet in one ROM are
// further apart than that span, so a palette taken from a neighbour differs in every word.
std::array<std::uint16_t, 64> Colours(std::uint16_t base) {
  std::array<std::uint16_t, 64> words{};
  for (std::size_t k = 0; k < words.size(); ++k) words[k] = static_cast<std::uint16_t>(base + 2 * k);
  return words;
}

// The form a palette has in the ROM: 64 words, high byte first, so 0x0E02 becomes 0E 02.
Bytes PaletteBytes(const std::array<std::uint16_t, 64>& words) {
  Bytes bytes(128);
  for (std::size_t k = 0; k < words.size(); ++k) StoreBE16(&bytes[2 * k], words[k]);
  return bytes;
}

// The count is clamped to the size, since an end iterator past the vector's end would be undefined
// behaviour; a short input comes back whole.
Bytes FirstBytes(const Bytes& bytes, std::size_t count) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

TEST(Resources, LevelLocations) {
  // Records are 12 bytes each from 0x20000 and palettes 128 bytes each from 0x5FC00. Level 7 has
  // index 6: layout record 16 + 6 = 22 at 0x20000 + 22 * 12 = 0x20108, palette at 0x5FC00 + 6 *
  // 128 = 0x5FF00. Level 0 is the edge case: its index wraps to 255 in eight bits, which gives
  // records 271 and 263.
  const struct {
    std::uint8_t level;
    std::uint8_t index;
    std::uint32_t layoutRecord, layoutOffset, patternRecord, patternOffset, palette;
  } cases[] = {
      {1, 0, 16, 0x200C0, 8, 0x20060, 0x5FC00},
      {2, 1, 17, 0x200CC, 9, 0x2006C, 0x5FC80},
      {7, 6, 22, 0x20108, 14, 0x200A8, 0x5FF00},
      {0, 255, 271, 0x20CB4, 263, 0x20C54, 0x67B80},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    const std::uint8_t index = LevelIndex(c.level);
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(LayoutRecord(index), c.layoutRecord);
    EXPECT_EQ(RecordOffset(LayoutRecord(index)), c.layoutOffset);
    EXPECT_EQ(PatternRecord(index), c.patternRecord);
    EXPECT_EQ(RecordOffset(PatternRecord(index)), c.patternOffset);
    EXPECT_EQ(PaletteOffset(index), c.palette);
  }
}

// LoadLevel reads the records and palette of exactly its level: each of the
// example levels gets a ROM whose neighbouring records and palettes hold
// other data.
TEST(Resources, LoadLevelFindsTheLevelsRecordsAndPalette) {
  for (int levelNumber : {1, 2, 7, 0}) {
    const auto level = static_cast<std::uint8_t>(levelNumber);
    SCOPED_TRACE(static_cast<int>(level));
    const std::uint8_t index = LevelIndex(level);
    // Length and content both vary with the level, and layout and patterns differ from each other,
    // so swapping the two resources would show as well.
    const Bytes layout = RunsAndNoise(3000 + level, level);
    const Bytes patterns = RunsAndNoise(2000 + level, level + 100u);
    const auto colours = Colours(0x0E00);
    TRomBuilder rom;
    // Decoys, written by hand so that a wrong mapping shows.
    for (std::uint32_t record : {LayoutRecord(index) - 1, LayoutRecord(index) + 1, PatternRecord(index) - 1,
                                 PatternRecord(index) + 1}) {
      // A level's two records are always 8 apart, so these neighbours never land on a record the
      // level needs. For index 6 the decoys are 13, 15, 21 and 23, around 14 and 22.
      rom.SetResource(record, RunsAndNoise(100, record));
    }
    // The casts make the neighbours wrap: index 0 has its lower decoy at palette 255, and index
    // 255 has its upper one at palette 0.
    rom.SetPalette(static_cast<std::uint8_t>(index - 1), Colours(0x0222));
    rom.SetPalette(static_cast<std::uint8_t>(index + 1), Colours(0x0444));
    rom.SetResource(LayoutRecord(index), layout);
    rom.SetResource(PatternRecord(index), patterns);
    rom.SetPalette(index, colours);

    TMemoryStream image(rom.Build());
    const TResult<TLevelData> loaded = LoadLevel(image, index);
    ASSERT_TRUE(loaded) << loaded.Cause();
    const TLevelData& data = *loaded;
    EXPECT_EQ(data.Layout, layout);
    EXPECT_EQ(data.Patterns, patterns);
    EXPECT_EQ(Bytes(data.Palette.begin(), data.Palette.end()), PaletteBytes(colours));
  }
}

TEST(Resources, LoadLevelFromAFile) {
  const Bytes layout = RunsAndNoise(9000, 11);
  const Bytes patterns = RunsAndNoise(7000, 12);
  TRomBuilder builder;
  builder.SetLevel(2, layout, patterns, Colours(0x0ACE));
  const testsupport::TTempDir dir;
  const std::string path = dir.File("rom.bin");
  ASSERT_TRUE(testsupport::WriteFileContents(path, builder.Build()));
  // Declared outside the block so that the level is compared after the file stream is gone; the
  // data has to stand on its own.
  TLevelData data;
  {
    TFileReadStream rom(path);
    ASSERT_TRUE(rom.IsOpen());
    TResult<TLevelData> loaded = LoadLevel(rom, LevelIndex(2));
    ASSERT_TRUE(loaded) << loaded.Cause();
    data = std::move(*loaded);
  }
  EXPECT_EQ(data.Layout, layout);
  EXPECT_EQ(data.Patterns, patterns);
  EXPECT_EQ(Bytes(data.Palette.begin(), data.Palette.end()), PaletteBytes(Colours(0x0ACE)));

  // A read of the file that goes wrong, at the first or a later read, is
  // found on the stream and named, however much was read before it.
  for (int failing : {1, 2}) {
    SCOPED_TRACE(failing);
    int reads = 0;
    // Only file reads are counted, because && skips the increment for other operations. The
    // counter is declared before the hook and so outlives the lambda that refers to it.
    TScopedFaultHook hook([&](TFault op) { return op == TFault::FileRead && ++reads == failing; });
    TFileReadStream rom(path);
    ASSERT_TRUE(rom.IsOpen());
    const TResult<TLevelData> loaded = LoadLevel(rom, LevelIndex(2));
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Cause(), "read error");
    // Reading may go on after the failed read, so the count can be higher. A lower one would mean
    // that the fault never fired.
    EXPECT_GE(reads, failing);
  }
}

TEST(Resources, UnpackResourceFollowsTheRecord) {
  const Bytes layout = RunsAndNoise(5000, 1);
  TRomBuilder builder;
  builder.SetResource(16, layout);
  TMemoryStream rom(builder.Build());
  const auto unpacked = UnpackResource(rom, 16);
  EXPECT_EQ(unpacked->Bytes(), layout);
  // The stream is handed back positioned at its end, so a caller that wants to read from it has to
  // seek to the start first.
  EXPECT_EQ(unpacked->Position(), layout.size());
}

TEST(Resources, UnusedRecordBytesHaveNoEffect) {
  const Bytes layout = RunsAndNoise(4000, 2);
  TRomBuilder plain;
  plain.SetResource(22, layout);
  // Copied before the filler is set, so the two images differ in nothing but the filler words of
  // record 22.
  TRomBuilder filled = plain;
  filled.SetRecordFiller(22, 0xFFFF, 0xFFFF);
  const Bytes plainImage = plain.Build();
  const Bytes filledImage = filled.Build();
  ASSERT_NE(plainImage, filledImage);  // the filler did land in the image
  TMemoryStream a(plainImage);
  TMemoryStream b(filledImage);
  EXPECT_EQ(UnpackResource(b, 22)->Bytes(), UnpackResource(a, 22)->Bytes());
}

// Offset 0 is the directory's own start: the packed bits are the directory
// bytes themselves, so the expectation unpacks them straight from there.
TEST(Resources, PackedOffsetZeroPointsAtTheDirectory) {
  TRomBuilder builder;
  builder.SetRecord(16, 0, 300);
  const Bytes image = builder.Build();
  TMemoryStream rom(image);
  TMemoryStream direct(Bytes(image.begin() + kResourceDirectory, image.end()));
  TMemoryStream expected;
  // The size of 300 is a lower limit for LzhUnpack, which copies its last match whole. The
  // uncapped UnpackResource has to give the same bytes, including any past 300.
  LzhUnpack(direct, expected, 300);
  EXPECT_EQ(UnpackResource(rom, 16)->Bytes(), expected.Bytes());
}

TEST(Resources, UnpackResourceCapsItsResult) {
  const Bytes patterns = RunsAndNoise(30000, 5);
  TRomBuilder builder;
  builder.SetResource(8, patterns);
  TMemoryStream rom(builder.Build());
  // The cap is exact, unlike the size given to LzhUnpack: a match that crosses it leaves no extra
  // bytes. The position check also needs the 30000 bytes of patterns to be no shorter than the
  // cap.
  const auto capped = UnpackResource(rom, 8, kPatternBytesUsed);
  EXPECT_EQ(capped->Bytes(), FirstBytes(patterns, kPatternBytesUsed));
  EXPECT_EQ(capped->Position(), kPatternBytesUsed);
  EXPECT_EQ(UnpackResource(rom, 8, 0)->Size(), 0u);
}

TEST(Resources, PaletteMissingAtTheEndReadsAsZero) {
  TRomBuilder builder;
  builder.SetResource(16 + 255, RunsAndNoise(10, 6));
  builder.SetResource(8 + 255, RunsAndNoise(10, 7));
  builder.SetPalette(255, Colours(0x0100));
  Bytes image = builder.Build();
  // Leaves 50 of the palette's 128 bytes, which is 25 whole colours; the other 78 bytes have to
  // come back as zeros.
  image.resize(PaletteOffset(255) + 50);
  TMemoryStream rom(image);
  const TResult<TLevelData> loaded = LoadLevel(rom, 255);
  ASSERT_TRUE(loaded) << loaded.Cause();
  const TLevelData& data = *loaded;
  Bytes expected = PaletteBytes(Colours(0x0100));
  std::fill(expected.begin() + 50, expected.end(), std::uint8_t{0});
  EXPECT_EQ(Bytes(data.Palette.begin(), data.Palette.end()), expected);
}

// A level needs bytes 2-9 of both its records; a ROM that stops short of
// them cannot say where the level is.
TEST(Resources, RomEndingInANeededRecordIsAnError) {
  TRomBuilder builder;
  builder.SetLevel(7, RunsAndNoise(100, 8), RunsAndNoise(100, 9), Colours(0));
  const Bytes full = builder.Build();
  const std::uint8_t index = LevelIndex(7);
  // Level 7 uses pattern record 14 at 0x200A8 and layout record 22 at 0x20108. Where both are
  // missing the message names 14, so the pattern record is looked at first. A length of start + 9
  // lacks byte 9, the last one needed, and start + 10 just has it. The image that loads ends at
  // 0x20112, far before the palette at 0x5FF00: once both records can be read, running out of ROM
  // is no error.
  const struct {
    std::uint64_t length;
    const char* error;  // empty: loads
  } cases[] = {
      {0, "ROM image ends before resource directory record 14"},
      {0x200, "ROM image ends before resource directory record 14"},
      {RecordOffset(14) + 9, "ROM image ends inside resource directory record 14"},
      {RecordOffset(14) + 10, "ROM image ends before resource directory record 22"},
      {RecordOffset(22) + 4, "ROM image ends inside resource directory record 22"},
      {RecordOffset(22) + 9, "ROM image ends inside resource directory record 22"},
      {RecordOffset(22) + 10, ""},  // its last two bytes are never read
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    TMemoryStream rom(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.length)));
    const TResult<TLevelData> loaded = LoadLevel(rom, index);
    EXPECT_EQ(loaded.Ok(), std::string(c.error).empty());
    EXPECT_EQ(loaded.Ok() ? "" : loaded.Cause(), c.error);
  }
}

}  // namespace
}  // namespace zarquex
