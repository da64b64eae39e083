// The colours a map shows, known before its palette picture's first row.
#pragma once

#include <optional>

#include "mappicture/map_palette.h"
#include "mappicture/map_picture.h"
#include "render/vdp.h"
#include "rom/resources.h"

namespace zarquex {

// The colours of the whole map, with their entries assigned, for its
// palette picture, which must know them before its first row is stored:
// for one plane (or one plane's layer) from its name tables and patterns
// (ColoursUsed, LayerColoursUsed), for the composite and its layers from a
// first drawing that only notes them (keeping the map's colours until its
// rows are stored would take 32 MiB). `layer`: only that priority's tiles.
TMapPalette NoteMapColours(const TLevelData& level, const TPalette& palette, TMapPlanes planes,
                           std::optional<TPriority> layer = {});

}  // namespace zarquex
