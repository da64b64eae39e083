// Lines a map run writes on standard error without failing: the picture is
// still written and the status stays 0, but a blank map or a likely slip
// of the arguments is named instead of passing in silence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "render/vdp.h"
#include "rom/resources.h"

namespace zarquex {

// When the plane text is a whole number and the level text has no digit
// (LooksSwapped), the two were likely swapped: "did you mean 'zarquex ROM 7
// A'? ...". "" when not, or when `operands` are not three.
std::string SwappedArgumentsHint(const std::vector<std::string>& operands);

// What a map run drew where its texts were read as something else than
// typed: "level '300' is read as 44", and "plane 'x' is not A, B or AB;
// drew plane B as Level_07_PlaneX.png" (`fileName`). One line each, level
// first; none for texts read as typed.
std::vector<std::string> ReadAsNotes(const TMapArguments& map, const std::string& fileName);

// What can be told before drawing that the picture shows nothing: both of
// the level's resources are empty (an unpacked size of 0 in their
// directory records), so every cell is colour index 0 of the first palette
// line (transparent by the console's rules, else when its colour is
// black), or, for a map keyed on black, the level's palette is all black.
// The line that says so, or "" when only the drawing can tell.
// `levelShown` names the level as LevelShown does.
std::string EmptyLevelNote(const std::string& levelShown, std::uint8_t level, const std::string& romPath,
                           const TLevelData& data, const TPalette& palette, bool consoleRules);

// The same said once for all of a level's pictures (--all): its records are
// empty, or its palette all black (for its planes A and B). "" when neither.
std::string EmptyLevelNoteForAll(std::uint8_t level, const std::string& romPath, const TLevelData& data,
                                 const TPalette& palette);

// For a map drawn without a cell that is not black, where EmptyLevelNote
// had nothing to say.
std::string BlankPictureNote(const std::string& levelShown, const std::string& romPath, TMapPlanes planes);

// The same said once for a level's maps of planes A and B (--all), naming
// those saved with nothing drawn.
std::string BlankPlanesNoteForAll(std::uint8_t level, const std::string& romPath, bool planeA, bool planeB);

}  // namespace zarquex
