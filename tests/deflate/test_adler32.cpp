// Adler-32 against zlib's adler32 as the reference: lengths on both sides
// of the vector width and of the points where the sums are reduced, bytes
// that drive the sums highest, start values near the modulus and buffers
// that do not start on a vector boundary.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "deflate/adler32.h"
#include "tests/support/bytes.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Reference(std::uint32_t adler, std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(adler32_z(adler, bytes.data(), bytes.size()));
}

// The checksum as each form computes it.
struct TForm {
  const char* Name;
  std::uint32_t (*Compute)(std::uint32_t, std::span<const std::uint8_t>);
};
constexpr TForm kForms[] = {{"Adler32", Adler32}, {"Adler32Bytewise", Adler32Bytewise}};

TEST(Adler32, MatchesZlibOverLengthsContentsStartsAndOffsets) {
  const std::size_t lengths[] = {
      0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65,  // around one and two vectors
      4095, 4096, 4097, 8191, 8192, 8193,           // around runs of vector steps
      5551, 5552, 5553, 11103, 11104, 11105,        // around runs of the byte-wise loop
      (std::size_t{1} << 20) + 3,                   // a block of the map and a ragged end
  };
  const std::size_t maxOffset = 13;  // where each buffer starts: on a vector boundary or not
  const std::size_t longest = (std::size_t{1} << 20) + 3 + maxOffset;
  struct TContent {
    const char* Name;
    Bytes Data;
  };
  const TContent contents[] = {
      {"0x00", Bytes(longest, 0x00)},
      {"0xFF", Bytes(longest, 0xFF)},  // the sums grow fastest
      {"random", testsupport::RandomBytes(longest, 17)},
  };
  const std::uint32_t starts[] = {
      1,           // a fresh checksum
      0,
      0xFFF0FFF0,  // both sums one below the modulus
      Reference(1, testsupport::RandomBytes(1000, 5)),  // continued from an earlier call
  };
  for (const TContent& content : contents) {
    for (const std::size_t length : lengths) {
      for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, maxOffset}) {
        const std::span<const std::uint8_t> bytes = std::span(content.Data).subspan(offset, length);
        for (const std::uint32_t start : starts) {
          const std::uint32_t expected = Reference(start, bytes);
          for (const TForm& form : kForms) {
            ASSERT_EQ(form.Compute(start, bytes), expected)
                << form.Name << ", " << content.Name << " x " << length << " at offset " << offset << ", start 0x"
                << std::hex << start;
          }
        }
      }
    }
  }
}

TEST(Adler32, KnownValue) {
  const std::string text = "Wikipedia";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  for (const TForm& form : kForms) EXPECT_EQ(form.Compute(1, bytes), 0x11E60398u) << form.Name;
}

TEST(Adler32, SplitAnywhereAndContinuedIsOneCall) {
  // Longer than a run of either form, so that splits fall on both sides of
  // every reduction point.
  const Bytes data = testsupport::RandomBytes(12000, 3);
  const std::uint32_t whole = Reference(1, data);
  for (const TForm& form : kForms) {
    for (std::size_t split = 0; split <= data.size(); ++split) {
      const std::span<const std::uint8_t> bytes(data);
      const std::uint32_t head = form.Compute(1, bytes.first(split));
      ASSERT_EQ(form.Compute(head, bytes.subspan(split)), whole) << form.Name << ", split at " << split;
    }
  }
}

TEST(Adler32, StartHalvesAtOrAboveTheModulusAreReducedFirst) {
  // 0xFFFF and 0xFFF1 leave 14 and 0 after modulo 65521.
  const Bytes data = testsupport::RandomBytes(7000, 9);
  const struct {
    std::uint32_t Start, Reduced;
  } cases[] = {{0xFFFFFFFF, 0x000E000E}, {0xFFF10001, 0x00000001}, {0x0001FFF1, 0x00010000}};
  for (const TForm& form : kForms) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(form.Name) + ", start " + std::to_string(c.Start));
      EXPECT_EQ(form.Compute(c.Start, {}), c.Reduced);
      EXPECT_EQ(form.Compute(c.Start, data), Reference(c.Reduced, data));
    }
  }
}

}  // namespace
}  // namespace zarquex
