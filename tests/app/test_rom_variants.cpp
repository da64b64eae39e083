// The program on the same ROM dumped three ways: plain, interleaved (.smd)
// and byte-swapped. The maps must not tell them apart.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tools/rombuilder.h"
#include "tests/support/rom_forms.h"

namespace zarquex {
namespace {

using testsupport::Interleave;
using testsupport::SwapPairs;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBlock = 16384;
const std::string kProgress = "\r\nPlease wait................................\r\nDone!\r\n";

// Every pattern one solid colour index, so that the picture (made of 8 x 8
// tiles picked by a noisy layout) stays quick to compress.
Bytes SolidPatterns(std::uint32_t seed) {
  const Bytes colour = testsupport::RandomBytes(512, seed);
  Bytes patterns(512 * 32);
  for (std::size_t k = 0; k < patterns.size(); ++k) patterns[k] = static_cast<std::uint8_t>((colour[k / 32] & 15) * 0x11);
  return patterns;
}

class RomVariants : public ::testing::Test {
 protected:
  testing::TProgramSandbox sandbox_;
};

TEST_F(RomVariants, TheThreeFormsDrawTheSamePicture) {
  std::array<std::uint16_t, 64> colours{};
  for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = static_cast<std::uint16_t>((k * 0x246) & 0x0EEE);
  TRomBuilder builder;
  builder.SetLevel(7, testsupport::RandomBytes(0x7000, 1), SolidPatterns(2), colours);
  Bytes plain = builder.Build();
  plain.resize((plain.size() + kBlock - 1) / kBlock * kBlock, 0);  // dumps come in whole blocks

  struct Form {
    const char* file;
    Bytes bytes;
    const char* note;  // nullptr: nothing on standard error
  };
  const Form forms[] = {
      {"vektorion.bin", plain, nullptr},
      {"vektorion.smd", Interleave(plain), "as an interleaved dump"},
      {"swapped.bin", SwapPairs(plain), "as a byte-swapped dump"},
  };
  std::vector<Bytes> pictures;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.file);
    const std::string romPath = (sandbox_.Work() / form.file).string();
    ASSERT_TRUE(testsupport::WriteFileContents(romPath, form.bytes));
    const auto r = sandbox_.Run({romPath, "7", "A"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, kProgress);
    if (form.note == nullptr) {
      EXPECT_EQ(r.Err, "");
    } else {
      EXPECT_EQ(r.Err, "zarquex: reading '" + romPath + "' " + form.note + "\n");
    }
    const fs::path picture = sandbox_.Bin() / "Level_07_PlaneA.png";
    pictures.push_back(testsupport::ReadFileBytes(picture.string()));
    ASSERT_GT(pictures.back().size(), 1000u);
    fs::remove(picture);
  }
  EXPECT_TRUE(pictures[1] == pictures[0]) << "interleaved";
  EXPECT_TRUE(pictures[2] == pictures[0]) << "byte-swapped";
}

// The picture drawn from the file as it is, when the evidence falls short.
TEST_F(RomVariants, AFileThatOnlyLooksHalfLikeAnInterleavedDumpIsReadAsItIs) {
  std::array<std::uint16_t, 64> colours{};
  for (std::size_t k = 0; k < colours.size(); ++k) colours[k] = static_cast<std::uint16_t>((k * 0x2A2) & 0x0EEE);
  TRomBuilder builder;
  builder.SetCartridgeHeader(false);
  builder.SetLevel(7, testsupport::RandomBytes(0x7000, 3), SolidPatterns(4), colours);
  Bytes plain = builder.Build();
  plain.resize(512 + (plain.size() + kBlock - 1) / kBlock * kBlock, 0);  // an .smd size...
  plain[8] = 0xAA;  // ...and its format bytes, but no cartridge header anywhere
  plain[9] = 0xBB;
  Bytes asItIs = plain;
  asItIs[8] = 0;
  asItIs[9] = 0;
  asItIs.push_back(0);  // no longer the .smd size: certainly read as it is

  std::vector<Bytes> pictures;
  for (const Bytes* bytes : {&plain, &asItIs}) {
    const std::string romPath = (sandbox_.Work() / "dump.smd").string();
    ASSERT_TRUE(testsupport::WriteFileContents(romPath, *bytes));
    const auto r = sandbox_.Run({romPath, "7", "B"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, kProgress);
    EXPECT_EQ(r.Err, "");
    const fs::path picture = sandbox_.Bin() / "Level_07_PlaneB.png";
    pictures.push_back(testsupport::ReadFileBytes(picture.string()));
    fs::remove(picture);
  }
  ASSERT_GT(pictures[0].size(), 1000u);
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

}  // namespace
}  // namespace zarquex
