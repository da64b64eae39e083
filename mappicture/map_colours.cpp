/*
 * Finds the colours a map uses and numbers them as palette entries. For one plane or its layer
 * they are gathered from each strip's name table without drawing; the composite is drawn strip by
 * strip into one reused buffer. AssignIndices comes last because it numbers only colours already
 * noted.
 */
#include "mappicture/map_colours.h"

#include <vector>

#include "mappicture/map_drawing.h"
#include "render/vdp.h"

namespace zarquex {

TMapPalette NoteMapColours(const TLevelData& level, const TPalette& palette, TMapPlanes planes,
                           std::optional<TPriority> layer) {
  const bool console = DrawnAsConsole(planes, layer);
  TMapPalette colours(palette, console);
  if (planes != TMapPlanes::AB) {
    // One plane's colours follow from its name tables and patterns alone.
    const TPlane plane = planes == TMapPlanes::A ? TPlane::A : TPlane::B;
    TColoursUsed used;
    for (int s = 0; s < kStripCount; ++s) {
      const auto stripNumber = static_cast<std::uint16_t>(s);
      const TColoursUsed strip =
          console ? LayerColoursUsed(level.Patterns, BuildLayerNameTable(level.Layout, stripNumber, plane), layer)
                  : ColoursUsed(level.Patterns, BuildNameTable(level.Layout, stripNumber, plane));
      for (std::size_t l = 0; l < used.Lines.size(); ++l) used.Lines[l] |= strip.Lines[l];
      used.Black = used.Black || strip.Black;
    }
    // Must match how the palette above was built, with or without alpha: Note counts a colour it
    // does not know as candidate 0.
    const TPalette& drawnPalette = console ? ConsolePalette(palette) : palette;
    std::vector<RgbValue> drawn;
    if (used.Black) drawn.push_back(0);
    for (std::size_t l = 0; l < used.Lines.size(); ++l) {
      for (std::size_t n = 0; n < 16; ++n) {
        if ((used.Lines[l] >> n) & 1u) drawn.push_back(drawnPalette[16 * l + n]);
      }
    }
    colours.Note(drawn);
  } else {
    // Where plane A is transparent, plane B shows through: the composite's
    // colours are found by drawing it.
    TStripBuffers strip(1);
    for (int s = 0; s < kStripCount; ++s) {
      DrawMapStrip(level, palette, planes, s, strip.front(), layer);
      colours.Note(strip.front());
    }
  }
  colours.AssignIndices();
  return colours;
}

}  // namespace zarquex
