// Reading the pictures a user edited back, through a well-kept PNG decoder
// (libspng): every colour type and bit depth an image program may save
// (RGBA, RGB, grey with or without alpha, palette pictures with their
// transparency, 1 to 16 bits, interlaced or not) comes out as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "art/rgba_image.h"
#include "platform/result.h"

namespace zarquex {

// The size a PNG states in its header, read without decoding the rest.
// Fails, with the decoder's words, when the bytes are no PNG.
struct TPngSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};
TResult<TPngSize> ReadPngSize(std::span<const std::uint8_t> bytes);

// The whole picture as 8-bit RGBA: 16-bit samples give their high byte,
// a tRNS chunk gives the alpha of its colour or palette entries, alpha is
// 255 where the file has none; gamma and colour profiles are not applied
// (the colours are the numbers the file holds). Fails, naming the cause,
// for bytes that are no PNG, a damaged one (checksums included), or one of
// more than `maxPixels` pixels (checked before anything is decoded).
TResult<TRgbaImage> ReadPngRgba8(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels);

}  // namespace zarquex
