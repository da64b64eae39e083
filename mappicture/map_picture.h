// The map's picture and its encoding settings: 16384 x 512 pixels of
// 16-bit RGBA, or a palette picture of the colours the map uses.
#pragma once

#include <cstdint>

#include "mappicture/map_palette.h"
#include "output/picture_job.h"
#include "pngwriter/imagedata.h"
#include "pngwriter/picture.h"
#include "render/layers.h"
#include "render/strip.h"

namespace zarquex {

constexpr int kMapWidth = kStripSize * kStripCount;  // 16384
constexpr int kMapHeight = kStripSize;               // 512

// What a map shows: one plane, or plane A laid over plane B as the game
// shows the level.
enum class TMapPlanes : std::uint8_t { A, B, AB };

// A blank map picture with the map's encoding settings: 16-bit RGBA,
// deflate level 9, no filtering, compressed on every usable processor in
// blocks whose bytes do not depend on the number of threads. The map job
// makes it with TImageMemory::Lent: its rows are lent by the drawing
// (TMapDrawing) a band at a time.
bool CreateMapPicture(TPNGPicture& picture, TImageMemory memory = TImageMemory::Kept,
                      TDeflateEngine engine = TDeflateEngine::TileMap);

// A blank palette picture of the map's size for the colours of `colours`
// (after AssignIndices): bit depth 1, 4 or 8 as they need, a PLTE of exactly
// those colours and, when black is among them, a tRNS of one byte that makes
// entry 0 transparent and leaves the others opaque. Deflate level 8, no
// filtering, every usable processor.
bool CreateIndexedMapPicture(TPNGPicture& picture, const TMapPalette& colours,
                             TImageMemory memory = TImageMemory::Kept,
                             TDeflateEngine engine = TDeflateEngine::TileMap);
// The same for a picture of any size (a part of a map), through zlib.
bool CreateIndexedPicture(TPNGPicture& picture, const TMapPalette& colours, std::int32_t width, std::int32_t height,
                          TImageMemory memory = TImageMemory::Kept);

}  // namespace zarquex
