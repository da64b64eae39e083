// How a picture of a run is encoded: the same settings for a map, a sheet
// and a tileset.
#pragma once

#include <cstdint>

#include "pngwriter/imagedata.h"

namespace zarquex {

// 16-bit RGBA, or a palette picture of the colours the picture uses (the
// same image, decoded to 8-bit RGBA, in far fewer bytes).
enum class TMapFormat : std::uint8_t { Rgba16, Indexed };

struct TPictureJob {
  TMapFormat Format = TMapFormat::Rgba16;
  // What compresses a map's image data: the encoder made for maps, or zlib
  // (level 9, level 8 for the palette picture). Sheets always use zlib.
  TDeflateEngine Engine = TDeflateEngine::TileMap;
  // 0: every usable processor; 1: the calling thread alone. The bytes are
  // the same.
  unsigned CompressionThreads = 0;
};

}  // namespace zarquex
