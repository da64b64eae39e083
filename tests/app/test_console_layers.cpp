// The composite and the layer pictures, drawn by the real program as a user
// runs it, against the console's rules: colour index 0 transparent, every
// other index opaque (black too), bit 15 of a layout's word ordering
// B low, A low, B high, A high.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tools/demo_level.h"
#include "tools/demo_theme.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testsupport::TDecodedPng;
using Bytes = std::vector<std::uint8_t>;

// A pixel as a viewer shows it: 8-bit red, green, blue and alpha from the
// low byte up.
using TPixels = std::vector<std::uint32_t>;

// 16-bit pictures by their samples' high bytes (each sample repeats its
// byte), palette pictures through their PLTE and tRNS.
TPixels Pixels(const std::string& path) {
  const Bytes file = testsupport::ReadFileBytes(path);
  const TDecodedPng png = testsupport::DecodePng(file);
  EXPECT_TRUE(png.Ok) << path << ": " << png.Error;
  EXPECT_EQ(png.Width, 16384u);
  EXPECT_EQ(png.Height, 512u);
  Bytes transparency;
  for (const auto& frame : testsupport::ReadChunkFrames(file).Frames)
    if (frame.Type == "tRNS") transparency = frame.Data;
  TPixels pixels;
  pixels.reserve(std::size_t{png.Width} * png.Height);
  bool repeatedBytes = true;  // 16-bit samples are v * 257
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      if (png.ColorType == 3) {
        const unsigned index = png.Sample(x, y, 0);
        const std::uint32_t colour = index < png.Palette.size() ? png.Palette[index] : 0xDEADBEEF;
        pixels.push_back(colour | (index < transparency.size() ? transparency[index] : 255u) << 24);
        continue;
      }
      std::uint32_t pixel = 0;
      for (int channel = 0; channel < 4; ++channel) {
        const unsigned sample = png.Sample(x, y, channel);
        repeatedBytes = repeatedBytes && sample % 257 == 0;
        pixel |= (sample >> 8) << (8 * channel);
      }
      pixels.push_back(pixel);
    }
  }
  EXPECT_TRUE(repeatedBytes) << path;
  return pixels;
}

// The hardware colour of a colour word, opaque.
std::uint32_t OpaqueColour(std::uint16_t w) {
  return ((w >> 1) & 7) * 32 | (((w >> 5) & 7) * 32) << 8 | (((w >> 9) & 7) * 32) << 16 | 0xFF000000u;
}

// The map by the console's rules, read straight from a level's unpacked
// layout, patterns and colour words: for each pixel the frontmost of A
// high, B high, A low and B low whose tile pixel has a colour index other
// than 0; `only` keeps the tiles of one priority.
TPixels ReferenceMap(const Bytes& layout, const Bytes& patterns, const std::array<std::uint16_t, 64>& colours,
                     bool withB, bool withA, std::optional<bool> onlyHigh) {
  auto wordAt = [&](bool planeA, int x, int y) -> std::uint16_t {
    const int column = x / 32, row = y / 32, tile = 4 * ((y % 32) / 8) + (x % 32) / 8;
    if (!planeA && y >= 256) return 0;
    const std::size_t block = planeA ? layout[0x4000 + 16 * std::size_t(column) + row]
                                     : layout[0x6000 + 8 * std::size_t(column) + row];
    return ReadBE16(layout, (planeA ? 0 : 0x2000) + 32 * block + 2 * std::size_t(tile));
  };
  auto indexOf = [&](std::uint16_t word, int x, int y) -> unsigned {
    const int c = (word & 0x0800) ? 7 - x % 8 : x % 8, r = (word & 0x1000) ? 7 - y % 8 : y % 8;
    const std::size_t at = 32 * std::size_t(word & 0x01FF) + 4 * std::size_t(r) + std::size_t(c) / 2;
    const unsigned byte = at < patterns.size() ? patterns[at] : 0;
    return c % 2 == 0 ? byte >> 4 : byte & 0x0F;
  };
  TPixels map(std::size_t{16384} * 512, 0);
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 16384; ++x) {
      const std::uint16_t a = withA ? wordAt(true, x, y) : 0, b = withB ? wordAt(false, x, y) : 0;
      std::uint32_t pixel = 0;
      for (const bool high : {true, false}) {
        if (onlyHigh && *onlyHigh != high) continue;
        for (const auto& [present, raw] : {std::pair{withA, a}, std::pair{withB, b}}) {
          if (pixel != 0 || !present || ((raw & 0x8000) != 0) != high) continue;
          const std::uint16_t word = raw & 0x39FF;  // line, pattern and flips as the single planes take them
          const unsigned index = indexOf(word, x, y);
          if (index != 0) pixel = OpaqueColour(colours[16 * ((word >> 13) & 3) + index]);
        }
      }
      map[std::size_t(y) * 16384 + x] = pixel;
    }
  }
  return map;
}

void ExpectSamePixels(const TPixels& got, const TPixels& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << "pixel " << i % 16384 << ", " << i / 16384 << std::hex << ": got " << got[i]
                               << ", want " << want[i];
  }
}

// `front` over `back`: the layers are fully opaque or fully transparent.
TPixels Stack(const std::vector<TPixels>& backToFront) {
  TPixels out(backToFront.front().size(), 0);
  for (const TPixels& layer : backToFront) {
    for (std::size_t i = 0; i < out.size(); ++i)
      if ((layer[i] >> 24) != 0) out[i] = layer[i];
  }
  return out;
}

class ConsoleLayers : public ::testing::Test {
 protected:
  std::string WriteRom(const std::vector<std::uint8_t>& bytes) {
    const std::string path = (sandbox_.Work() / "rom.bin").string();
    EXPECT_TRUE(testsupport::WriteFileContents(path, bytes));
    return path;
  }
  // The picture of one run, read and removed.
  TPixels Draw(const std::vector<std::string>& args, const std::string& name, const std::string& err = "") {
    const testing::TRunResult r = sandbox_.Run(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, err);
    const fs::path file = sandbox_.Work() / name;
    EXPECT_TRUE(fs::exists(file)) << name;
    TPixels pixels = Pixels(file.string());
    fs::remove(file);
    return pixels;
  }

  testing::TProgramSandbox sandbox_;
};

// Layouts that set bit 15 at random, flips, palette lines 0-3 (lines 2
// and 3 masked away) and palettes with black at indices other than 0: the
// composite and every layer picture, 16-bit and palette, pixel for pixel.
// The block maps use 16 blocks of each plane, so that the pictures of
// random tiles still compress in a moment.
TEST_F(ConsoleLayers, RandomLevelsMatchTheRulePixelForPixel) {
  for (const std::uint32_t seed : {11u}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    Bytes layout = testsupport::RandomBytes(0x7000, seed);
    for (std::size_t i = 0x4000; i < layout.size(); ++i) layout[i] &= 0x0F;
    const Bytes patterns = testsupport::RandomBytes(400 * 32, seed + 100);  // words name patterns up to 511
    std::array<std::uint16_t, 64> colours{};
    const Bytes words = testsupport::RandomBytes(128, seed + 200);
    for (std::size_t i = 0; i < 64; ++i) colours[i] = static_cast<std::uint16_t>(words[2 * i] << 8 | words[2 * i + 1]);
    for (const std::size_t black : {1u, 7u, 18u, 30u}) colours[black] = 0xF111;  // black through ignored bits
    TRomBuilder rom;
    rom.SetLevel(7, layout, patterns, colours);
    const std::string romPath = WriteRom(rom.Build());

    struct Case {
      const char* plane;
      std::vector<std::string> options;
      const char* file;
      bool withB, withA;
      std::optional<bool> onlyHigh;
    };
    const Case cases[] = {
        {"AB", {}, "Level_07_PlaneAB.png", true, true, {}},
        {"ab", {"--indexed"}, "Level_07_PlaneAB.png", true, true, {}},
        {"AB", {"--priority", "low"}, "Level_07_PlaneAB_Low.png", true, true, false},
        {"AB", {"--priority=high", "--indexed"}, "Level_07_PlaneAB_High.png", true, true, true},
        {"a", {"--indexed", "--priority", "low"}, "Level_07_PlaneA_Low.png", false, true, false},
        {"B", {"--priority", "high"}, "Level_07_PlaneB_High.png", true, false, true},
        {"x", {"--priority=low", "--indexed"}, "Level_07_PlaneX_Low.png", true, false, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      std::vector<std::string> args{"-o", "."};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), {romPath, "7", c.plane});
      // "x" is no plane's name: it draws B, and a line says so.
      const std::string err = c.plane == std::string("x")
                                  ? "zarquex: plane 'x' is not A, B or AB; drew plane B as " + std::string(c.file) + "\n"
                                  : "";
      ExpectSamePixels(Draw(args, c.file, err), ReferenceMap(layout, patterns, colours, c.withB, c.withA, c.onlyHigh));
    }
  }
}

// The demo's level 7: the four layers stacked in an image editor's order
// give the composite, and the palette composite is the 16-bit one.
TEST_F(ConsoleLayers, DemoLayersStackToTheComposite) {
  TRomBuilder rom;
  for (const demo::TTheme& theme : demo::DemoThemes()) {
    if (theme.Level != 7) continue;
    const demo::TLevelData level = demo::BuildLevel(theme);
    rom.SetLevel(7, level.Layout, level.Patterns, level.Palette);
  }
  const std::string romPath = WriteRom(rom.Build());
  auto draw = [&](const std::string& plane, const std::vector<std::string>& options, const std::string& file) {
    std::vector<std::string> args{"-o", "."};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {romPath, "7", plane});
    return Draw(args, file);
  };
  const TPixels composite = draw("AB", {}, "Level_07_PlaneAB.png");
  const TPixels bLow = draw("B", {"--priority", "low"}, "Level_07_PlaneB_Low.png");
  const TPixels aLow = draw("A", {"--priority", "low"}, "Level_07_PlaneA_Low.png");
  const TPixels bHigh = draw("B", {"--priority", "high"}, "Level_07_PlaneB_High.png");
  const TPixels aHigh = draw("A", {"--priority", "high"}, "Level_07_PlaneA_High.png");
  ExpectSamePixels(Stack({bLow, aLow, bHigh, aHigh}), composite);
  ExpectSamePixels(draw("AB", {"--indexed"}, "Level_07_PlaneAB.png"), composite);

  // The demo shows what the rules change: its outlines are opaque black,
  // high plane B art hides low plane A art, and high plane A art lies in
  // front of high plane B art. Pixels where the two layers have the same
  // colour would show neither, so they do not count.
  auto opaque = [](std::uint32_t pixel) { return (pixel >> 24) != 0; };
  std::size_t opaqueBlack = 0, bHighOverALow = 0, aHighOverBHigh = 0;
  for (std::size_t i = 0; i < composite.size(); ++i) {
    opaqueBlack += composite[i] == 0xFF000000u ? 1 : 0;
    if (opaque(bHigh[i]) && opaque(aLow[i]) && bHigh[i] != aLow[i] && composite[i] == bHigh[i] &&
        !opaque(aHigh[i]))
      ++bHighOverALow;
    if (opaque(aHigh[i]) && opaque(bHigh[i]) && aHigh[i] != bHigh[i] && composite[i] == aHigh[i]) ++aHighOverBHigh;
  }
  EXPECT_GT(opaqueBlack, 0u);
  EXPECT_GT(bHighOverALow, 0u);
  EXPECT_GT(aHighOverBHigh, 0u);
}

}  // namespace
}  // namespace zarquex
