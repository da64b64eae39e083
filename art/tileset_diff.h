// The level's tiles brought back from its tileset picture after the user
// edited it in an image editor: only what the user changed changes.
//
// The picture is the one --tiled writes (render/sheets.h, DrawTileset):
// 256 x 256 pixels, each pattern twice, drawn with palette line 0 (tile n,
// at column n mod 32, row n div 32) and with line 1 (tile 512 + n); colour
// index 0 transparent, every other index opaque in its palette colour.
// The edited picture is compared, pixel by pixel, with the one drawn from
// the ROM's patterns and the ROM's palette:
//
// - A pixel that shows what the ROM's tileset shows there (both
//   transparent, or both opaque in the same colour) keeps its index,
//   whatever the imported palette says: a palette edit alone changes no
//   pattern.
// - A changed pixel takes, on its copy's line of the imported palette, the
//   index of its colour: alpha 0 is index 0; an opaque colour the lowest
//   index from 1 to 15 that holds it (index 0 draws transparent, so an
//   opaque pixel never takes it).
// - A pixel changed in one copy only takes that copy's index; changed in
//   both, it must come to the same index in both.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "art/palette_file.h"
#include "art/rgba_image.h"
#include "format/layout.h"
#include "render/vdp.h"

namespace zarquex {

// The tileset picture's side in pixels.
constexpr int kTilesetSide = 256;

// A pattern whose bytes the edited tileset changes.
struct TPatternChange {
  std::uint16_t Number = 0;
  std::array<std::uint8_t, kPatternBytes> Bytes{};
};

// "tile 0x12A, line 1": a tileset tile as the refusals name it.
std::string TilesetTileName(int pattern, int line);

// The patterns that `edited` changes, in pattern order, each with its new
// bytes; patterns whose bytes come out as they were are not among them.
//
// `patterns` is the level's pattern resource as unpacked (bytes past its
// end read as 0), `patternCount` how many whole patterns the resource
// states (at most 512 count), `romPalette` the palette in the ROM and
// `importedPalette` the one being imported (the ROM's when the user brings
// no palette file). `shownName` is the picture's file as the user would
// type it.
//
// Refused, each through `refuse` (the first cause stops nothing: every one
// is found):
// - a picture of another size than 256 x 256 (then nothing else is looked
//   at);
// - a changed pixel whose colour is not on its copy's line of the imported
//   palette, naming the tile, the pixel within it and in the picture, the
//   colour and the nearest colour on the line;
// - a changed pixel neither transparent nor opaque (alpha 1 to 254);
// - a tile whose pixel changed in both copies to different indices, once
//   for the tile, naming the first such pixel and how many there are;
// - a tile past the level's patterns that changed, once for each copy,
//   naming the count: the pattern resource keeps its size, since growing it
//   would change what the console loads into its video memory.
// The patterns of a refused tile are left out of the result.
std::vector<TPatternChange> TilesetChanges(const TRgbaImage& edited, std::span<const std::uint8_t> patterns,
                                           std::uint32_t patternCount, const TPalette& romPalette,
                                           const TPalette& importedPalette, std::string_view shownName,
                                           const TRefuse& refuse);

}  // namespace zarquex
