// What compresses a picture's image data.
#pragma once

#include <cstdint>

namespace zarquex {

// zlib at the picture's level, or the encoder made for tile maps
// (deflate/tile_deflate.h). zlib compresses every zTXt chunk whatever the
// picture's choice.
enum class TDeflateEngine : std::uint8_t { Zlib, TileMap };

}  // namespace zarquex
