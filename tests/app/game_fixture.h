// What the tests of the whole game and of the sheets share: a synthetic
// level whose tiles, blocks and colours are known by construction, a ROM of
// such levels, the program run on it, and pictures decoded as a viewer
// shows them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/types.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tools/rombuilder.h"

namespace zarquex::testing {

// Colour index of pixel (c, r) of pattern n: patterns differ from each
// other and from their mirror images.
inline int PatternIndex(int n, int c, int r) { return (c + 8 * r + 3 * n) % 16; }

// Palette words with entry 5 black through bits the hardware ignores: an
// opaque black on the sheets, a transparent one on the maps.
inline std::array<std::uint16_t, 64> PaletteWords(int salt) {
  std::array<std::uint16_t, 64> words{};
  for (int k = 1; k < 64; ++k) {
    int r = (k + salt) % 8, g = (k / 8 + salt) % 8, b = (k * 3 + salt) % 8;
    if (r == 0 && g == 0 && b == 0) r = 1;
    words[std::size_t(k)] = static_cast<std::uint16_t>(r << 1 | g << 5 | b << 9);
  }
  words[5] = 0xF111;
  return words;
}

inline RgbValue WordToRgb(std::uint16_t w) {
  return MakeRgb(static_cast<std::uint8_t>(((w >> 1) & 7) * 32), static_cast<std::uint8_t>(((w >> 5) & 7) * 32),
                 static_cast<std::uint8_t>(((w >> 9) & 7) * 32));
}

// A level whose 512 patterns and 2 x 256 block definitions are known by
// construction; the block words vary flips, palette lines and the bits the
// map masks off. The block maps use a few blocks, so the maps compress fast.
struct TLevel {
  std::vector<std::uint8_t> Layout = std::vector<std::uint8_t>(0x7000, 0);
  std::vector<std::uint8_t> Patterns;
  std::array<std::uint16_t, 64> Palette{};

  explicit TLevel(int salt) : Palette(PaletteWords(salt)) {
    for (int n = 0; n < 512; ++n)
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 4; ++k)
          Patterns.push_back(static_cast<std::uint8_t>(PatternIndex(n, 2 * k, r) << 4 | PatternIndex(n, 2 * k + 1, r)));
    for (int plane = 0; plane < 2; ++plane) {
      for (int b = 0; b < 256; ++b) {
        for (int w = 0; w < 16; ++w) {
          const int k = b * 16 + w + plane * 7 + salt;
          StoreBE16(&Layout[std::size_t(plane) * 0x2000 + 32 * std::size_t(b) + 2 * std::size_t(w)],
                    static_cast<std::uint16_t>((k * 37) % 2048 | (k % 2) << 11 | (k % 3 == 0) << 12 | (k % 4) << 13 |
                                               (k % 5 == 0) << 15));
        }
      }
    }
    for (int col = 0; col < 512; ++col) {
      for (int row = 0; row < 16; ++row) Layout[0x4000 + 16 * std::size_t(col) + std::size_t(row)] = static_cast<std::uint8_t>((col / 8 + row + salt) % 6);
      for (int row = 0; row < 8; ++row) Layout[0x6000 + 8 * std::size_t(col) + std::size_t(row)] = static_cast<std::uint8_t>((col / 16 + salt) % 4);
    }
  }

  // Sheet pixel as 8-bit RGBA (alpha in the high byte): entry 16 * line +
  // index of the palette, transparent exactly where the index is 0.
  std::uint32_t Shown(int line, int index) const {
    if (index == 0) return 0;
    return WordToRgb(Palette[std::size_t(16 * line + index)]) | 0xFF000000u;
  }
  std::uint32_t TileSheetPixel(int x, int y) const {
    const int line = x / 256, n = x % 256 / 8 + 32 * (y / 8);
    return Shown(line, PatternIndex(n, x % 8, y % 8));
  }
  std::uint32_t BlockSheetPixel(bool planeA, int x, int y) const {
    const int b = x / 32 + 16 * (y / 32), w = x % 32 / 8 + 4 * (y % 32 / 8);
    const std::size_t at = (planeA ? 0 : 0x2000) + 32 * std::size_t(b) + 2 * std::size_t(w);
    const int word = (Layout[at] << 8 | Layout[at + 1]) & 0x39FF;
    const int c = word & 0x800 ? 7 - x % 8 : x % 8, r = word & 0x1000 ? 7 - y % 8 : y % 8;
    return Shown(word >> 13, PatternIndex(word & 0x7FF, c, r));
  }
};

// A decoded picture as 8-bit RGBA, one value per pixel (red in the low
// byte, alpha in the high one), 16-bit samples by their high byte and
// palette pictures through their PLTE and tRNS.
inline std::vector<std::uint32_t> Rgba8(const std::string& path) {
  const testsupport::TDecodedPng png = testsupport::DecodePngFile(path);
  EXPECT_TRUE(png.Ok) << path << ": " << png.Error;
  std::vector<std::uint8_t> transparency;
  for (const auto& frame : testsupport::ReadChunkFrames(testsupport::ReadFileBytes(path)).Frames)
    if (frame.Type == "tRNS") transparency = frame.Data;
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      if (png.ColorType == 3) {
        const unsigned index = png.Sample(x, y, 0);
        const RgbValue colour = index < png.Palette.size() ? png.Palette[index] : 0xDEADBEEF;
        pixels.push_back(colour | (index < transparency.size() ? transparency[index] : 255u) << 24);
      } else {
        auto high = [&](int channel) { return std::uint32_t{png.Sample(x, y, channel) >> 8}; };
        pixels.push_back(high(0) | high(1) << 8 | high(2) << 16 | high(3) << 24);
      }
    }
  }
  return pixels;
}

class TGameRun : public ::testing::Test {
 protected:
  std::string WriteGame(std::initializer_list<int> levels) {
    TRomBuilder rom;
    for (const int level : levels) {
      const TLevel data(level);
      rom.SetLevel(static_cast<std::uint8_t>(level), data.Layout, data.Patterns, data.Palette);
    }
    const std::string path = (sandbox_.Work() / "game.bin").string();
    EXPECT_TRUE(testsupport::WriteFileContents(path, rom.Build()));
    return path;
  }
  std::filesystem::path Dir(const std::string& name) {
    std::filesystem::create_directories(sandbox_.Work() / name);
    return sandbox_.Work() / name;
  }
  TRunResult Run(const std::vector<std::string>& args) { return sandbox_.Run(args); }

  TProgramSandbox sandbox_;
};

}  // namespace zarquex::testing
