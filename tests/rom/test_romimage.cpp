/*
 * Checks that a cartridge dump in plain, interleaved or byte-swapped form is recognised for what
 * it is and brought back to plain address order. The images are filled from a pattern that depends
 * on the address, put into another form by the test helpers, and then given to the recognisers in
 * memory or to OpenRomImage as a real file. Whether "SEGA" stands at 0x100 of the plain image
 * decides if a converted form should be accepted. The file tests look at the note, the kind of
 * stream and the bytes read, and one of them goes on to load a level.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "rom/resources.h"
#include "rom/romimage.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tools/rombuilder.h"
#include "tests/support/rom_forms.h"

namespace zarquex {
namespace {

using testsupport::Interleave;
using testsupport::SwapPairs;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = 16384;
constexpr std::size_t kHeader = 512;

// A plain image's byte at `address`: differs between neighbours and between blocks.
std::uint8_t Pattern(std::size_t address) {
  // The cast keeps the low 8 bits. Address 0 gives 0 and address 1 gives 7, while address 16384,
  // the start of the next block, gives 114688 + 832 + 1 = 115521, which is cut to 65.
  return static_cast<std::uint8_t>(address * 7 + (address >> 8) * 13 + (address >> 14));
}

Bytes PatternImage(std::size_t blocks) {
  Bytes image(blocks * kBlock);
  for (std::size_t a = 0; a < image.size(); ++a) image[a] = Pattern(a);
  return image;
}

// Copies the text without its terminating zero and never grows the vector, so the caller must
// already have room for it at `offset`.
void PutText(Bytes& bytes, std::size_t offset, const char* text) {
  for (std::size_t k = 0; text[k] != 0; ++k) bytes[offset + k] = static_cast<std::uint8_t>(text[k]);
}

Bytes WithSega(Bytes image) {
  PutText(image, 0x100, "SEGA");
  return image;
}

Bytes ReadAll(TStream& stream) {
  Bytes bytes(static_cast<std::size_t>(stream.Size()));
  stream.Seek(0);
  // Trimmed to the count that was really read, so a short read fails the caller's comparison
  // instead of passing as trailing zeros.
  bytes.resize(stream.Read(bytes));
  return bytes;
}

TEST(RomImage, DeinterleaveRestoresTheAddressOrder) {
  const Bytes plain = PatternImage(3);
  const Bytes file = Interleave(plain);
  // The first 8 KiB of a block hold the odd addresses, the second the even ones.
  EXPECT_EQ(file[kHeader + 0], Pattern(1));
  EXPECT_EQ(file[kHeader + 1], Pattern(3));
  // Index k of the odd half holds address 2k + 1, so its last index, 8191, holds 16383.
  EXPECT_EQ(file[kHeader + 8191], Pattern(16383));
  EXPECT_EQ(file[kHeader + 8192], Pattern(0));
  EXPECT_EQ(file[kHeader + 16383], Pattern(16382));
  // The split starts afresh in every block: address 0 of the second block stands 8192 bytes into
  // that block, not in a half shared by the whole image.
  EXPECT_EQ(file[kHeader + kBlock + 8192], Pattern(kBlock));

  EXPECT_TRUE(Deinterleave(file) == plain);
  // Bytes after the last whole block are not part of the image.
  Bytes ragged = file;
  ragged.insert(ragged.end(), 100, 0x55);
  EXPECT_TRUE(Deinterleave(ragged) == plain);
  // Ten bytes after the header make no whole block, so the result is empty.
  EXPECT_TRUE(Deinterleave(Bytes(kHeader + 10, 0)).empty());
}

TEST(RomImage, ByteSwapWordsExchangesEveryPair) {
  Bytes bytes = {1, 2, 3, 4, 5};
  ByteSwapWords(bytes);
  // The fifth byte has no partner and stays where it is.
  EXPECT_EQ(bytes, (Bytes{2, 1, 4, 3, 5}));
}

TEST(RomImage, RecognisesAnInterleavedDumpOnlyOnFullEvidence) {
  const Bytes good = Interleave(WithSega(PatternImage(2)));
  struct Case {
    const char* what;
    Bytes file;
    bool interleaved;
  };
  std::vector<Case> cases;
  cases.push_back({"interleaved dump", good, true});
  {
    Bytes f = good;
    f.push_back(0);
    cases.push_back({"size not 512 + blocks", f, false});
  }
  {
    Bytes f = good;
    // Erasing at the front also moves the two format bytes, from offsets 8 and 9 to 7 and 8.
    f.erase(f.begin(), f.begin() + 1);  // 511 + blocks
    cases.push_back({"size one short", f, false});
  }
  cases.push_back({"header only", Bytes(good.begin(), good.begin() + kHeader), false});
  {
    Bytes f = good;
    f[8] = 0xAB;
    cases.push_back({"byte 8 wrong", f, false});
  }
  {
    Bytes f = good;
    f[9] = 0xAA;
    cases.push_back({"byte 9 wrong", f, false});
  }
  {
    Bytes f = good;
    // Offset 0x100 lies inside the 512-byte header, so the blocks are untouched and would still
    // de-interleave to an image with "SEGA". Only the text in the raw file speaks against the
    // form.
    PutText(f, 0x100, "SEGA");  // the file as it is already has the header text
    cases.push_back({"SEGA in the file as it is", f, false});
  }
  // Size and format bytes right, but no cartridge header once de-interleaved.
  cases.push_back({"only half like .smd", Interleave(PatternImage(2)), false});
  {
    // Size and format bytes fit here, but the blocks are already in address order. De-interleaving
    // would fill 0x100 from offset 8320 of the block and 0x101 from offset 128, which tears the
    // text apart.
    Bytes f = WithSega(PatternImage(2));
    f.insert(f.begin(), kHeader, 0);
    f[8] = 0xAA;
    f[9] = 0xBB;
    cases.push_back({"header on a plain image", f, false});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(LooksInterleaved(c.file), c.interleaved) << c.what;
    // first() needs at least that many bytes, so shorter cases are left out of the second check.
    if (c.file.size() >= kRomProbeBytes) {
      // Deciding from the start of the file alone gives the same answer.
      EXPECT_EQ(LooksInterleaved(std::span(c.file).first(kRomProbeBytes), c.file.size()), c.interleaved) << c.what;
    }
  }
}

TEST(RomImage, RecognisesAByteSwappedDump) {
  const Bytes plain = WithSega(PatternImage(1));
  Bytes odd = SwapPairs(plain);
  odd.push_back(0);
  Bytes cut = SwapPairs(plain);
  // The text covers 0x100 to 0x103, so this length drops its last byte.
  cut.resize(0x103);
  struct Case {
    const char* what;
    Bytes file;
    bool swapped;
  };
  const Case cases[] = {
      {"byte-swapped", SwapPairs(plain), true},
      {"plain", plain, false},
      {"no cartridge header", SwapPairs(PatternImage(1)), false},
      {"odd size", odd, false},
      {"ends inside the text", cut, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksByteSwapped(c.file), c.swapped) << c.what;
    EXPECT_FALSE(LooksInterleaved(c.file)) << c.what;
  }
}

// A plain image is never taken for another form, cartridge header or not,
// even when its size fits the interleaved layout.
TEST(RomImage, PlainImagesAreNeverConverted) {
  for (bool header : {true, false}) {
    for (std::size_t extra : {std::size_t{0}, kHeader}) {
      Bytes image = PatternImage(4);
      if (header) PutText(image, 0x100, "SEGA");
      image.resize(image.size() + extra, 0);
      // With the extra 512 bytes the size is 65536 + 512 = 66048, four blocks and a header, and
      // these two bytes complete the likeness to an interleaved dump.
      image[8] = 0xAA;
      image[9] = 0xBB;
      EXPECT_FALSE(LooksInterleaved(image)) << header << ' ' << extra;
      EXPECT_FALSE(LooksByteSwapped(image)) << header << ' ' << extra;
    }
  }
}

// GoogleTest makes a new fixture object for each test, so each starts with an empty directory that
// goes away with the object.
class RomImageFile : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.File(name);
    EXPECT_TRUE(testsupport::WriteFileContents(path, bytes));
    return path;
  }

  testsupport::TTempDir dir_;
};

TEST_F(RomImageFile, TheThreeFormsOfOneRomLoadTheSameLevel) {
  std::array<std::uint16_t, 64> colours{};
  // Gives 64 different even values, from 0x0E0E down to 0x0D90, so an entry loaded from the wrong
  // place is noticed.
  for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = static_cast<std::uint16_t>(0x0E0E - 2 * k);
  const Bytes layout = testsupport::RunsAndNoise(kLayoutBytesUsed, 7);
  const Bytes patterns = testsupport::RunsAndNoise(kPatternBytesUsed, 8);
  TRomBuilder builder;
  builder.SetLevel(7, layout, patterns, colours);
  Bytes plain = builder.Build();
  // Rounds up: 16385 bytes become 32768, while 16384 stay as they are. Interleave reads whole
  // blocks and would run past the end of a partial one.
  plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, 0);  // dumps come in whole blocks

  struct Form {
    const char* name;
    Bytes file;
    std::string note;  // empty for the plain image
  };
  const Form forms[] = {
      {"vektorion.bin", plain, ""},
      {"vektorion.smd", Interleave(plain), "as an interleaved dump"},
      {"swapped.bin", SwapPairs(plain), "as a byte-swapped dump"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const std::string path = Write(form.name, form.file);
    const TResult<TRomImage> opened = OpenRomImage(path);
    ASSERT_TRUE(opened) << opened.Cause();
    TStream& rom = *opened->Stream;
    if (form.note.empty()) {
      EXPECT_EQ(opened->Note, "");
      EXPECT_NE(dynamic_cast<TFileReadStream*>(&rom), nullptr);  // read straight from the file
    } else {
      EXPECT_EQ(opened->Note, "reading '" + path + "' " + form.note);
    }
    EXPECT_TRUE(ReadAll(rom) == plain);

    // ReadAll has left the stream at its end, so this also shows that loading does not depend on
    // the position it is given.
    const TResult<TLevelData> loaded = LoadLevel(rom, LevelIndex(7));
    ASSERT_TRUE(loaded) << loaded.Cause();
    const TLevelData& level = *loaded;
    EXPECT_TRUE(level.Layout == layout);
    EXPECT_TRUE(level.Patterns == patterns);
    for (std::size_t k = 0; k < colours.size(); ++k) {
      // Each entry takes two bytes, high byte first: colour 1, 0x0E0C, is 0x0E at index 2 and 0x0C
      // at index 3.
      EXPECT_EQ(level.Palette[2 * k] << 8 | level.Palette[2 * k + 1], colours[k]) << k;
    }
  }
}

TEST_F(RomImageFile, InconclusiveFilesAreReadAsTheyAre) {
  Bytes halfSmd = Interleave(PatternImage(2));  // no "SEGA" once de-interleaved
  Bytes noHeader = PatternImage(2);
  const Bytes* files[] = {&halfSmd, &noHeader};
  for (const Bytes* bytes : files) {
    // Both rounds use the same name. The write truncates the file, and the stream of the first
    // round is already destroyed by then.
    const std::string path = Write("dump.smd", *bytes);
    const TResult<TRomImage> opened = OpenRomImage(path);
    ASSERT_TRUE(opened) << opened.Cause();
    EXPECT_EQ(opened->Note, "");
    EXPECT_NE(dynamic_cast<TFileReadStream*>(opened->Stream.get()), nullptr);
    EXPECT_TRUE(ReadAll(*opened->Stream) == *bytes);
  }
}

TEST_F(RomImageFile, FilesBeyondTheCapAreReadAsTheyAre) {
  // A genuine-looking .smd start, then (sparse) zeros up to past the cap.
  const Bytes start = Interleave(WithSega(PatternImage(1)));
  const std::string path = Write("huge.smd", start);
  // The division rounds down and one block is added, so the blocks exceed the cap by at least 1
  // and at most 16384 bytes. The size is still 512 plus whole blocks, which leaves the cap as the
  // reason not to convert.
  fs::resize_file(path, kHeader + (kMaxConvertedRomBytes / kBlock + 1) * kBlock);
  const TResult<TRomImage> opened = OpenRomImage(path);
  ASSERT_TRUE(opened) << opened.Cause();
  EXPECT_EQ(opened->Note, "");
  TStream& rom = *opened->Stream;
  EXPECT_NE(dynamic_cast<TFileReadStream*>(&rom), nullptr);
  // Only the written start is compared, which avoids holding the whole enlarged file in memory.
  Bytes head(start.size());
  rom.Seek(0);
  ASSERT_EQ(rom.Read(head), head.size());
  EXPECT_TRUE(head == start);
}

TEST_F(RomImageFile, AFileThatCannotBeOpenedGivesItsCause) {
  const TResult<TRomImage> opened = OpenRomImage(dir_.File("missing.smd"));
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.Cause(), "");
}

}  // namespace
}  // namespace zarquex
