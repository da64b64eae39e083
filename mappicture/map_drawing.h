// The map drawn a band at a time while its picture is written, and the
// drawing of one whole strip of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "mappicture/map_palette.h"
#include "mappicture/map_picture.h"
#include "platform/zeroed_memory.h"
#include "pngwriter/imagedata.h"
#include "pngwriter/picture.h"
#include "render/layers.h"
#include "render/strip.h"
#include "rom/resources.h"

namespace zarquex {

// Whether a map is drawn by the console's rules (colour index 0
// transparent, the priority bit ordering the layers, colours carrying
// their alpha, see render/layers.h): the composite and every layer
// picture. The single planes keep the black key.
constexpr bool DrawnAsConsole(TMapPlanes planes, std::optional<TPriority> layer) {
  return planes == TMapPlanes::AB || layer.has_value();
}

// Strips on the heap: each 1 MiB, and in large pages where the system has
// them, since a strip drawn band by band would fault a 4 KiB page at a time.
using TStripBuffers = std::vector<TStripBuffer, TZeroedAllocator<TStripBuffer>>;

// Strip `stripIndex` of the map into `out` (every element written): one
// plane, or, by the console's rules (DrawnAsConsole), the composite or a
// layer, its colours carrying their alpha.
void DrawMapStrip(const TLevelData& level, const TPalette& palette, TMapPlanes planes, int stripIndex,
                  TStripBuffer& out, std::optional<TPriority> layer = {});

// Rows [First, End) of a strip, stored from row PictureRow of a picture
// on: the whole strip into a map picture, or a band of it into a picture
// of the band's height.
struct TStripRows {
  int First = 0;
  int End = kStripSize;
  int PictureRow = 0;
};

// Stores a drawn strip into its columns of a palette picture made for
// `colours` (CreateIndexedMapPicture): each colour's entry. Rows outside
// the strip or the picture are left out.
void CopyStripIndices(const TStripBuffer& strip, int stripIndex, const TMapPalette& colours, TPNGPicture& picture,
                      TStripRows rows = {});

// The map drawn a band at a time as the image data encoder asks for rows,
// and lent to it, so that the first blocks are compressed while the rest is
// still drawn and the map is never whole in memory. A band is 16 pixel rows
// (two tile rows) across all 32 strips: its colours, each strip drawn
// straight into its columns (lent as colours whose black is transparent,
// TMemoryRow::BlackTransparent, or for a map drawn as the console shows it
// colours that carry their alpha, TMemoryRow::AlphaInColours), or, with
// `indexed`, a picture of the band's size holding that palette's entries,
// each strip drawn through a strip of the drawing's own. The composite and
// the layers (`layer`) are drawn tile by tile with both planes' name tables
// at hand (DrawLayers). The name tables of all strips are built before the
// first band. `bandStarted`, when given, is called before each band is
// first drawn, in order (the progress text's full stops).
class TMapDrawing final : public TRowSource {
 public:
  static constexpr int kBandRows = kMapHeight / kStripCount;
  static constexpr int kBands = kMapHeight / kBandRows;
  static constexpr int kBandTileRows = kBandRows / kTileSize;

  TMapDrawing(const TLevelData& level, const TPalette& palette, TMapPlanes planes, const TMapPalette* indexed,
              std::function<void()> bandStarted, std::optional<TPriority> layer = {});

  // Draws the band that holds row end - 1 (and, going forward, every band
  // before it not drawn yet, so that the progress text stays in order).
  void PrepareRows(std::int32_t end) override;
  TMemoryRow LentRow(std::int32_t y) override;
  // Draws every band not drawn yet, each announced to `bandStarted`.
  void DrawRemainingBands() { PrepareRows(kMapHeight); }
  // Whether a band drawn so far has a cell that is not black (and so not
  // transparent): a finished map without one is a blank picture. Only
  // asked of a single plane keyed on black; a map drawn by the console's
  // rules, where black can be opaque, always answers false.
  bool DrewColour() const { return coloured_; }

 private:
  void DrawBand(int band);
  // Strip `strip`'s band of tile rows from firstTileRow on, into `out`
  // (its top left cell), each pixel row `stride` cells after the one above.
  [[nodiscard]] bool DrawStripBand(std::size_t strip, int firstTileRow, std::span<RgbValue> out, std::ptrdiff_t stride);

  const TLevelData& level_;
  const TPalette& palette_;
  const TMapPalette* indexed_;
  std::function<void()> bandStarted_;
  std::optional<TPriority> layer_;
  bool console_;             // drawn by the console's rules
  TPalette consolePalette_;  // for them
  std::vector<std::vector<std::uint8_t>> backTables_;   // the plane drawn, or B under the composite; per strip
  std::vector<std::vector<std::uint8_t>> frontTables_;  // A over the composite
  // The band drawn last: colours, kMapWidth a row, or the palette
  // picture's indices, each strip drawn through strip_.
  std::vector<RgbValue, TZeroedAllocator<RgbValue>> bandColours_;
  TPNGPicture bandIndices_;
  TStripBuffers strip_;
  int bandInMemory_ = -1;
  int bandsDrawn_ = 0;  // each announced once
  TColourCheck colourCheck_;
  bool coloured_ = false;
};

}  // namespace zarquex
