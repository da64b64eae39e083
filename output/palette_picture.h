// The one way a palette picture is set up, for the maps and the sheets
// alike: the colours a picture shows, the transparent one first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/types.h"
#include "pngwriter/imagedata.h"
#include "pngwriter/picture.h"

namespace zarquex {

// The smallest PNG palette depth that holds `entries` entries: 1, 4 or 8.
int PaletteBitDepth(std::size_t entries);

// A blank palette picture of `entries` (at most 256): bit depth 1, 4 or 8
// as they need, a PLTE of exactly those colours (without bits 24-31, the
// alpha that the console's colours carry) and, with `firstTransparent`, a
// tRNS of one byte that makes entry 0 transparent and leaves the others
// opaque. No filtering; the deflate settings are the caller's.
bool CreatePalettePicture(TPNGPicture& picture, std::span<const RgbValue> entries, bool firstTransparent,
                          std::int32_t width, std::int32_t height, TImageMemory memory);

}  // namespace zarquex
