// Whatever sizes and offsets a level's two directory records state, loading
// the level yields resources no larger than the renderer can read, reads
// the ROM a bounded number of times, and never grows the ROM's stream.
// Packed data that lies past the ROM's end decodes as zero bits, up to the
// cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rom/resources.h"
#include "tests/support/bytes.h"
#include "rom/lzhpack.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A memory ROM that counts its reads, those that deliver nothing included.
class TCountingRom final : public TStream {
 public:
  explicit TCountingRom(Bytes bytes) : inner_(std::move(bytes)) {}
  void Seek(std::uint64_t position) override { inner_.Seek(position); }
  std::uint64_t Position() const override { return inner_.Position(); }
  std::uint64_t Size() const override { return inner_.Size(); }
  std::size_t Read(void* buffer, std::size_t count) override {
    ++reads_;
    return inner_.Read(buffer, count);
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  std::uint64_t Reads() const { return reads_; }

 private:
  TMemoryStream inner_;
  std::uint64_t reads_ = 0;
};

constexpr std::uint64_t kLongestOvershoot = 59;  // a last match of 60 bytes begun one byte short
// A symbol takes at most 313 code bits (the depth of a 314-leaf tree) and 14
// position bits, and gives at least one byte; a read delivers at least 8 bits.
constexpr std::uint64_t kMostReadsPerByte = (313 + 14 + 7) / 8 + 1;

TEST(LevelBounds, AnyStatedSizeAndOffsetStaysWithinTheCaps) {
  const std::uint8_t index = LevelIndex(7);
  const Bytes layout = testsupport::RunsAndNoise(kLayoutBytesUsed, 1);
  const Bytes patterns = testsupport::RunsAndNoise(kPatternBytesUsed + 5000, 2);  // more than the renderer can use
  TRomBuilder builder;
  const std::uint32_t layoutAt = builder.AddData(LzhPack(layout));
  const std::uint32_t patternAt = builder.AddData(LzhPack(patterns));
  const std::uint32_t romEnd = static_cast<std::uint32_t>(builder.Build().size()) - kResourceDirectory;

  const struct {
    const char* What;
    std::uint32_t LayoutOffset, PatternOffset;
    bool RealData;  // the offsets point at the packed resources
  } places[] = {
      {"the packed data", layoutAt, patternAt, true},
      {"the ROM's very end", romEnd, romEnd, false},
      {"past the ROM's end", romEnd + 1, 0x7FFFFFFFu, false},
      {"wrapping around to the ROM's start", 0xFFFE0000u, 0xFFFFFFFFu, false},
  };
  const std::uint32_t sizes[] = {0, 1, 0x3FFF, 0x4000, 0x6FFF, 0x7000, 0x7001, 0xFFFFFFFFu};

  for (const auto& place : places) {
    for (const std::uint32_t size : sizes) {
      SCOPED_TRACE(::testing::Message() << place.What << ", stated size 0x" << std::hex << size);
      TRomBuilder rom = builder;
      rom.SetRecord(LayoutRecord(index), place.LayoutOffset, size);
      rom.SetRecord(PatternRecord(index), place.PatternOffset, size);
      TCountingRom image(rom.Build());
      const std::uint64_t romSize = image.Size();

      const TResult<TLevelData> loaded = LoadLevel(image, index);
      ASSERT_TRUE(loaded) << loaded.Cause();
      const TLevelData& data = *loaded;

      const struct {
        const Bytes& Got;
        const Bytes& Packed;
        std::uint32_t Cap;
      } resources[] = {{data.Layout, layout, kLayoutBytesUsed}, {data.Patterns, patterns, kPatternBytesUsed}};
      for (const auto& r : resources) {
        const std::uint64_t least = std::min<std::uint64_t>(size, r.Cap);
        const std::uint64_t most = size == 0 ? 0 : std::min<std::uint64_t>(std::uint64_t{size} + kLongestOvershoot, r.Cap);
        EXPECT_GE(r.Got.size(), least);
        EXPECT_LE(r.Got.size(), most);
        if (place.RealData) {
          EXPECT_TRUE(std::equal(r.Got.begin(), r.Got.end(), r.Packed.begin())) << "not the packed resource's bytes";
        }
      }
      EXPECT_EQ(image.Size(), romSize) << "a seek grew the ROM";
      const std::uint64_t produced = data.Layout.size() + data.Patterns.size();
      EXPECT_LE(image.Reads(), kMostReadsPerByte * produced + 16);
    }
  }
}

}  // namespace
}  // namespace zarquex
