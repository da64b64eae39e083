// The level's building material as pictures beside its maps: its tiles
// (Level_07_Tiles.png) and each plane's blocks (Level_07_BlocksA.png,
// Level_07_BlocksB.png), drawn as the console shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/picture_job.h"
#include "output/saved_file.h"
#include "platform/result.h"
#include "render/sheets.h"
#include "rom/resources.h"

namespace zarquex {

// The sheets a run writes, and how they are shown.
struct TSheetChoice {
  bool Tiles = false;
  bool Blocks = false;
  TSheetView View;  // --scale, and --grid for the block sheets
  bool Any() const { return Tiles || Blocks; }
};

enum class TSheetKind : std::uint8_t { Tiles, BlocksA, BlocksB };

constexpr int kMaxSheetScale = 8;

// "Level_07_Tiles.png", "Level_07_BlocksA.png", "Level_07_BlocksB.png".
std::string SheetFileName(std::uint8_t level, TSheetKind kind);
// The sheets of `choice`, in the order they are written.
std::vector<TSheetKind> SheetKinds(const TSheetChoice& choice);

// The sheet's codes as shown, 1:1 and without marks drawn on: the tiles,
// or a plane's blocks, numbered where the view has a grid.
TSheet DrawLevelSheet(const TLevelData& level, TSheetKind kind, bool grid);

// Draws the sheet and saves it as SheetFileName(...) in `place`, as a map
// is saved: 16-bit RGBA whose alpha is 0 exactly for colour index 0, or a
// palette picture of the colours it shows (job.Format). A failure's cause
// is the one line for standard error. The standard library's exceptions
// pass through. Of the job, the format and the compression threads count.
TResult<TSavedPicture> SaveLevelSheet(const TLevelData& level, std::uint8_t levelNumber, TSheetKind kind,
                                      const TSheetChoice& choice, const TOutputPlace& place, const TPictureJob& job);

// Saves a drawn sheet as it is shown through `view`, in the colours of
// `palette`, the same way (see SaveLevelSheet).
TResult<TSavedPicture> SaveSheetFile(const TSheet& sheet, TSheetView view, const TPalette& palette,
                                     const TOutputPlace& place, const std::string& fileName, const TPictureJob& job);

// The value of --scale: a whole number from 1 to kMaxSheetScale.
TResult<int> ParseSheetScale(const std::string& text);

}  // namespace zarquex
