// The level's palette as a file that image editors read and write: the
// GIMP palette format (Level_07_Palette.gpl), which GIMP, Krita, Aseprite
// and Inkscape all open. It lists the 64 colours in order, 16 to a row,
// each named by its palette line and index ("line 1 index 5"), in the
// values the pictures and the tileset draw: each component a multiple of
// 32 from 0 to 224.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "render/vdp.h"

namespace zarquex {

// Takes one refusal, a line for standard error that names its file: what
// the import cannot take, and where. The caller collects them (and prints
// the first few and a count); the readers never print.
using TRefuse = std::function<void(std::string text)>;

// "Level_07_Palette.gpl".
std::string PaletteFileName(std::uint8_t level);

// The whole palette file of `palette`, as GIMP writes one: the header
// "GIMP Palette", "Name: Level 07", "Columns: 16", a comment, then a line
// "RRR GGG BBB<tab>line L index I" per entry, entry 16 * L + I.
std::string PaletteFileText(const TPalette& palette, std::uint8_t level);

// Reads a palette file back into the 64 colours, entry by entry in the
// order the file lists them (the names are the user's to change and are
// not looked at). Takes the variations the editors save: a byte-order
// mark, CR LF line ends, any header lines ("Name:", "Columns:", Aseprite's
// "Channels: RGBA", whose fourth number, the alpha, the console has no
// use for and is skipped), '#' comments and blank lines anywhere, blanks
// or tabs between the numbers, colours without a name.
//
// Refused, each through `refuse` with `shownName` (the file as the user
// would type it) and the line of the file ("Level_07_Palette.gpl:17:"): a
// file that is not a GIMP palette, a line that is no colour, a component
// outside 0-255, a colour count other than 64, and every colour the console
// cannot show, naming its entry and the nearest colour it can show. The colours are only the
// palette's when nothing was refused: the result is true then.
bool ReadPaletteFile(std::span<const std::uint8_t> bytes, std::string_view shownName, TPalette& colours,
                     const TRefuse& refuse);

// "224 96 0": a colour as the palette file and image editors give it.
std::string ColourText(RgbValue colour);

}  // namespace zarquex
