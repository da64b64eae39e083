// Shared by the fault-injection and bounds tests: an in-process map run
// with its console text captured, and a synthetic level whose packed data
// lies between the directory and the palette table, so that a ROM cut
// inside the palette still holds every packed byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/map_job.h"
#include "platform/console.h"
#include "platform/byteorder.h"
#include "rom/resources.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "rom/lzhpack.h"
#include "tools/rombuilder.h"

namespace zarquex::testing {

using TBytes = std::vector<std::uint8_t>;

using testsupport::TTempDir;

// A directory as an output place takes it: with the separator at its end.
inline std::string Prefix(const TTempDir& dir) { return dir.Path().string() + "/"; }

inline TBytes ReadBytes(const std::string& path) { return testsupport::ReadFileBytes(path); }
inline void WriteBytes(const std::string& path, const TBytes& bytes) {
  ASSERT_TRUE(testsupport::WriteFileContents(path, std::span<const std::uint8_t>(bytes))) << path;
}

struct TMapRun {
  int Status = -1;
  std::string Out, Err;
};

// ExtractMap in this process, with standard output and error captured, and
// its failure reported and its status given as the program does.
inline TMapRun RunMap(const TTempDir& dir, const std::string& romPath, std::uint8_t level, const std::string& plane,
                      TDeflateEngine engine = TDeflateEngine::TileMap) {
  TMapRun run;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  TMapJob job;
  job.Engine = engine;
  const TResult<void> saved = ExtractMap(TMapArguments{romPath, level, ChoosePlane(plane)}, TOutputPlace{Prefix(dir)}, job);
  if (!saved) ReportError(saved.Cause());
  run.Status = saved ? 0 : 1;
  run.Err = ::testing::internal::GetCapturedStderr();
  run.Out = ::testing::internal::GetCapturedStdout();
  return run;
}

inline std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Level 7 of a small ROM: blocks of random tiles in solid colours, so the
// map's PNG is over a MiB, written in several pieces, yet quick to
// compress. The packed layout and patterns lie at kPackedAt, the palette
// at its usual place after them.
struct TFaultLevel {
  static constexpr std::uint8_t kLevel = 7;
  static constexpr std::uint32_t kPackedAt = 0x30000;

  TBytes Layout = TBytes(kLayoutBytesUsed);
  TBytes Patterns = TBytes(kPatternBytesUsed);
  TBytes PackedLayout, PackedPatterns;
  std::array<std::uint16_t, 64> Palette{};

  TFaultLevel() {
    const std::vector<std::uint32_t> words = testsupport::RandomWords(Layout.size() + Palette.size(), 12345);
    std::size_t used = 0;
    auto next = [&] { return words[used++]; };
    for (std::size_t i = 0; i < 0x4000; i += 2) StoreBE16(&Layout[i], static_cast<std::uint16_t>(next() & 0x39FF));
    for (std::size_t i = 0x4000; i < Layout.size(); ++i) Layout[i] = static_cast<std::uint8_t>(next());
    for (std::size_t p = 0; p < Patterns.size() / 32; ++p) {
      const auto colour = static_cast<std::uint8_t>(p % 16);
      std::fill_n(Patterns.begin() + static_cast<std::ptrdiff_t>(32 * p), 32, static_cast<std::uint8_t>(colour << 4 | colour));
    }
    for (std::size_t k = 1; k < Palette.size(); ++k) Palette[k] = static_cast<std::uint16_t>((next() & 0x0EEE) | 0x0002);
    PackedLayout = LzhPack(Layout);
    PackedPatterns = LzhPack(Patterns);
  }

  std::uint8_t Index() const { return LevelIndex(kLevel); }
  std::uint32_t LayoutRecordAt() const { return RecordOffset(LayoutRecord(Index())); }
  std::uint32_t PatternRecordAt() const { return RecordOffset(PatternRecord(Index())); }
  std::uint32_t LayoutDataAt() const { return kPackedAt; }
  std::uint32_t PatternDataAt() const { return kPackedAt + static_cast<std::uint32_t>(PackedLayout.size()); }
  std::uint32_t PaletteAt() const { return PaletteOffset(Index()); }

  TBytes Rom() const {
    TRomBuilder builder;
    builder.SetRecord(LayoutRecord(Index()), LayoutDataAt() - kResourceDirectory, static_cast<std::uint32_t>(Layout.size()));
    builder.SetRecord(PatternRecord(Index()), PatternDataAt() - kResourceDirectory, static_cast<std::uint32_t>(Patterns.size()));
    builder.SetPalette(Index(), Palette);
    TBytes rom = builder.Build();
    std::copy(PackedLayout.begin(), PackedLayout.end(), rom.begin() + LayoutDataAt());
    std::copy(PackedPatterns.begin(), PackedPatterns.end(), rom.begin() + PatternDataAt());
    return rom;
  }
};

}  // namespace zarquex::testing
