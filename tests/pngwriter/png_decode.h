// Reads a PNG held in memory back with libpng, as an independent decoder:
// raw samples (no transformations), interlacing undone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/types.h"

namespace zarquex::testing {

struct TDecodedPng {
  bool Ok = false;
  std::string Error;
  std::uint32_t Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0, Interlace = 0;
  std::vector<RgbValue> Palette;               // the PLTE entries
  std::vector<std::vector<std::uint8_t>> Rows;  // each row as stored, unfiltered

  // Sample `channel` of pixel x in row y (16-bit samples big-endian combined).
  unsigned Sample(std::uint32_t x, std::uint32_t y, int channel) const;
};

TDecodedPng DecodePng(std::span<const std::uint8_t> bytes);

}  // namespace zarquex::testing
