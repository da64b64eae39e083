// The level's building material as pictures beside its maps: its tiles
// (Level_07_Tiles.png) and each plane's blocks (Level_07_BlocksA.png,
// Level_07_BlocksB.png), drawn as the console shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/extract_map.h"
#include "app/options.h"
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

// Draws the sheet and saves it as `directory` + SheetFileName(...), as a
// map is saved (see SavePicture): 16-bit RGBA whose alpha is 0 exactly for
// colour index 0, or a palette picture of the colours it shows. True when
// saved; otherwise one line on standard error has said why. The standard
// library's exceptions pass through. Only job.CompressionThreads counts.
bool SaveLevelSheet(const TLevelData& level, std::uint8_t levelNumber, TSheetKind kind, TMapFormat format,
                    const TSheetChoice& choice, const std::string& directory, bool mayFallBack,
                    const TMapJob& job);

// Saves a drawn sheet as it is shown through `view`, in the colours of
// `palette`, the same way (see SaveLevelSheet).
bool SaveSheet(const TSheet& sheet, TSheetView view, const TPalette& palette, TMapFormat format,
               unsigned compressionThreads, const std::string& directory, const std::string& fileName,
               bool mayFallBack);

// For a single map run: reads the level and writes the chosen sheets.
// Returns the exit status, 0 when every sheet was saved, else 1 (each
// failure said in one line on standard error).
int WriteLevelSheets(const TMapArguments& map, TMapFormat format, const TSheetChoice& choice,
                     const std::string& directory, bool mayFallBack);

// The sheets the options ask for (--tiles, --blocks, --grid, --scale);
// nothing, with `why` set, when --scale is not a scale or --grid or
// --scale come without a sheet to apply to.
std::optional<TSheetChoice> SheetChoiceFromOptions(const TOptions& options, std::string& why);

// The value of --scale: a whole number from 1 to kMaxSheetScale; nothing,
// with `why` set, for anything else.
std::optional<int> ParseSheetScale(const std::string& text, std::string& why);

}  // namespace zarquex
