// PNG files read back with libpng, as a decoder independent of ours: the
// header's fields, the palette, the texts and the raw rows (samples as
// stored, 16-bit ones big-endian, interlacing undone, no other
// transformation). Free of GoogleTest, so that the fuzz targets share it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zarquex::testsupport {

struct TDecodedPng {
  bool Ok = false;
  std::string Error;  // libpng's message when not Ok
  std::uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0;
  std::vector<RgbValue> Palette;                // the PLTE entries
  std::vector<std::vector<std::uint8_t>> Rows;  // each row as stored, unfiltered
  struct TText {
    std::string Keyword, Text;
  };
  std::vector<TText> Texts;            // tEXt and zTXt chunks in file order
  std::vector<std::string> Warnings;   // libpng's, in the order given

  // Samples per pixel of the colour type.
  int Channels() const;
  // Sample `channel` of pixel x in row y (16-bit samples big-endian combined).
  unsigned Sample(std::uint32_t x, std::uint32_t y, int channel) const;
};

// With `lenient`, what libpng calls benign errors (most of them about
// ancillary chunk contents) become warnings instead of failing the read.
TDecodedPng DecodePng(std::span<const std::uint8_t> bytes, bool lenient = false);
TDecodedPng DecodePngFile(const std::string& path);

}  // namespace zarquex::testsupport
