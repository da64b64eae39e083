/*
 * Holds the fixed look of each demo level and turns a theme's colours into palette words. A theme
 * gives two lines of 16 colours with levels 0 to 7; PaletteWords packs them as they are for the
 * first two palette lines and derives the other two by shifting each colour. The painter chooses
 * colours by index alone, so a given position has to play the same part in every theme.
 */
#include "tools/demo_theme.h"

#include <algorithm>

namespace zarquex::demo {

namespace {

// Entry 0 of every line stays black: the transparent colour. Other
// entries may be black too (an outline that the console shows opaque).
constexpr TRgb3 kBlack{0, 0, 0};

// Filled by position, so the order of values must follow TTheme's members. Entry 0 of both colour
// lines is kBlack throughout. The platform style selects the branch in PaintPlatform, and the
// Cloud style draws with the Back line, so in those themes platforms share their colours with
// plane B's clouds.
const TTheme kThemes[] = {
    {1, "Green Hills", 0x1EAF0001u,
     {kBlack, {1, 1, 0}, {2, 1, 0}, {4, 2, 1}, {5, 3, 2}, {0, 3, 0}, {1, 5, 0}, {3, 6, 1},
      {2, 2, 2}, {4, 4, 4}, {6, 6, 5}, {4, 1, 0}, {6, 2, 1}, {5, 5, 4}, {7, 7, 1}, {7, 2, 3}},
     {kBlack, {1, 2, 6}, {1, 3, 6}, {2, 4, 7}, {3, 5, 7}, {4, 6, 7}, {5, 7, 7}, {5, 6, 7}, {7, 7, 7},
      {2, 3, 5}, {3, 4, 6}, {5, 6, 7}, {1, 4, 2}, {2, 5, 3}, {7, 7, 7}, {7, 7, 3}},
     TScenery::Mountains, TPlatformStyle::Brick, false, true, 140,
     {8, 45, 20, 30, 45, 9}},
    {2, "Dusk City", 0xC17E0002u,
     {kBlack, {1, 0, 1}, {3, 2, 1}, {5, 3, 1}, {6, 4, 2}, {3, 3, 0}, {5, 4, 1}, {6, 6, 2},
      {2, 2, 3}, {4, 4, 4}, {6, 5, 5}, {3, 1, 2}, {5, 2, 2}, {4, 4, 4}, {7, 5, 0}, {7, 1, 4}},
     {kBlack, {1, 0, 3}, {2, 1, 4}, {4, 1, 4}, {6, 2, 3}, {7, 4, 2}, {7, 6, 3}, {5, 3, 4}, {7, 5, 5},
      {1, 1, 3}, {2, 2, 4}, {4, 3, 5}, {1, 2, 2}, {2, 3, 2}, {7, 6, 6}, {7, 6, 2}},
     TScenery::City, TPlatformStyle::Ledge, false, true, 0,
     {12, 30, 30, 10, 30, 11}},
    {3, "Frost Peaks", 0x5A0F0003u,
     {kBlack, {0, 1, 2}, {2, 2, 3}, {3, 3, 4}, {4, 4, 5}, {5, 6, 7}, {6, 7, 7}, {7, 7, 7},
      {2, 3, 4}, {4, 5, 6}, {6, 6, 7}, {2, 4, 6}, {4, 6, 7}, {6, 7, 7}, {7, 4, 0}, {7, 2, 2}},
     {kBlack, {0, 1, 4}, {1, 2, 5}, {2, 3, 6}, {3, 5, 6}, {5, 6, 7}, {6, 7, 7}, {5, 6, 7}, {7, 7, 7},
      {2, 3, 4}, {4, 5, 6}, {6, 6, 7}, {2, 4, 4}, {4, 5, 5}, {7, 7, 7}, {7, 7, 5}},
     TScenery::Peaks, TPlatformStyle::Cloud, false, true, 150,
     {10, 55, 15, 20, 20, 8}},
    {4, "Autumn Woods", 0xA07A0004u,
     {kBlack, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {5, 3, 1}, {4, 1, 0}, {6, 3, 0}, {7, 5, 1},
      {2, 2, 1}, {4, 3, 2}, {6, 5, 3}, {3, 2, 0}, {5, 3, 1}, {6, 5, 3}, {7, 7, 2}, {6, 1, 1}},
     {kBlack, {2, 3, 6}, {3, 4, 6}, {4, 5, 6}, {5, 5, 6}, {6, 6, 5}, {7, 6, 4}, {6, 5, 5}, {7, 7, 7},
      {2, 2, 4}, {3, 3, 5}, {5, 5, 6}, {4, 2, 0}, {6, 3, 1}, {7, 7, 7}, {7, 7, 4}},
     TScenery::Mountains, TPlatformStyle::Ledge, false, true, 100,
     {6, 40, 20, 60, 35, 8}},
    {5, "Desert Ruins", 0xDE5E0005u,
     {kBlack, {2, 1, 0}, {4, 2, 1}, {6, 4, 2}, {7, 5, 3}, {5, 4, 1}, {6, 5, 2}, {7, 6, 3},
      {3, 2, 1}, {5, 4, 2}, {7, 6, 4}, {4, 2, 1}, {6, 3, 2}, {7, 6, 4}, {2, 6, 2}, {7, 2, 1}},
     {kBlack, {1, 2, 6}, {2, 4, 7}, {3, 5, 7}, {5, 6, 7}, {6, 7, 7}, {7, 7, 6}, {6, 6, 6}, {7, 7, 7},
      {4, 3, 2}, {5, 4, 3}, {6, 5, 4}, {5, 4, 2}, {6, 5, 3}, {7, 7, 7}, {7, 7, 4}},
     TScenery::Mountains, TPlatformStyle::Brick, false, false, 0,
     {14, 50, 25, 0, 10, 10}},
    {6, "Ember Caldera", 0xE3BE0006u,
     {kBlack, {1, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 2, 2}, {5, 1, 0}, {7, 3, 0}, {7, 6, 1},
      {1, 1, 2}, {3, 2, 3}, {4, 4, 5}, {3, 0, 0}, {5, 1, 0}, {2, 1, 1}, {7, 7, 3}, {7, 4, 0}},
     {kBlack, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}, {5, 1, 0}, {6, 2, 0}, {7, 4, 1}, {3, 2, 2}, {5, 4, 3},
      {1, 0, 1}, {2, 1, 1}, {4, 1, 1}, {2, 0, 0}, {3, 1, 0}, {7, 5, 2}, {7, 7, 3}},
     TScenery::Peaks, TPlatformStyle::Brick, true, false, 110,
     {16, 45, 30, 0, 5, 11}},
    // Its outline (index 1) is black: opaque in the composite, where colour
    // index 0 alone is transparent, and a hole in plane A drawn alone.
    {7, "Twilight Meadow", 0x7111A007u,
     {kBlack, kBlack, {2, 1, 1}, {4, 2, 1}, {5, 3, 2}, {0, 4, 1}, {1, 6, 1}, {4, 7, 2},
      {2, 2, 3}, {3, 4, 5}, {5, 6, 6}, {4, 1, 2}, {6, 3, 2}, {6, 5, 4}, {7, 7, 0}, {7, 1, 5}},
     {kBlack, {1, 0, 4}, {2, 1, 5}, {4, 1, 5}, {6, 2, 5}, {7, 4, 4}, {7, 6, 3}, {5, 3, 5}, {7, 5, 6},
      {2, 1, 4}, {3, 2, 5}, {5, 3, 6}, {1, 2, 3}, {1, 3, 3}, {6, 5, 7}, {7, 7, 4}},
     TScenery::Mountains, TPlatformStyle::Brick, true, true, 142,
     {17, 45, 25, 35, 40, 10}},
    {8, "Neon Night", 0x0E0E0008u,
     {kBlack, {0, 0, 1}, {1, 1, 2}, {2, 2, 3}, {3, 3, 4}, {0, 3, 3}, {0, 5, 5}, {3, 7, 7},
      {1, 1, 2}, {2, 2, 4}, {4, 4, 6}, {4, 0, 4}, {6, 1, 6}, {2, 2, 3}, {7, 7, 2}, {7, 2, 6}},
     {kBlack, {0, 0, 1}, {0, 0, 2}, {1, 0, 3}, {2, 1, 4}, {3, 1, 4}, {4, 2, 5}, {2, 1, 3}, {3, 2, 4},
      {1, 1, 2}, {2, 2, 3}, {3, 3, 5}, {0, 1, 2}, {1, 2, 3}, {5, 5, 7}, {7, 7, 2}},
     TScenery::City, TPlatformStyle::Cloud, true, true, 0,
     {12, 35, 30, 15, 20, 12}},
};

// Blue goes to bits 9-11, green to 5-7 and red to 1-3, with bit 0 of each group left clear. {1, 3,
// 6} becomes 0xC00 + 0x60 + 0x2 = 0xC62. The masks wrap values above 7 instead of limiting them,
// so derived colours are clamped in Shifted beforehand.
std::uint16_t ColourWord(TRgb3 c) {
  return static_cast<std::uint16_t>((c.B & 7) << 9 | (c.G & 7) << 5 | (c.R & 7) << 1);
}

// Moves each channel separately and limits it to 0-7. Under the darkening shift of -2, -2, -1, {1,
// 2, 6} becomes {0, 0, 5}, while {1, 0, 0} would end as black and gets blue 1 instead.
TRgb3 Shifted(TRgb3 c, int dr, int dg, int db) {
  auto level = [](int v) { return std::clamp(v, 0, 7); };
  TRgb3 out{level(c.R + dr), level(c.G + dg), level(c.B + db)};
  // A shifted colour must not turn into the transparent black.
  if (out.R == 0 && out.G == 0 && out.B == 0) out.B = 1;
  return out;
}

}  // namespace

// The span refers to the static table itself, so nothing is copied and it stays valid while the
// program runs.
std::span<const TTheme> DemoThemes() { return kThemes; }

std::array<std::uint16_t, 64> PaletteWords(const TTheme& theme) {
  std::array<std::uint16_t, 64> words{};
  // Starts at 1, so words 0, 16, 32 and 48, the transparent entries, keep the zero from the
  // initialiser.
  for (int i = 1; i < 16; ++i) {
    words[i] = ColourWord(theme.Front[i]);
    words[16 + i] = ColourWord(theme.Back[i]);
    // A warmer variant of the front line: one step more red, one less blue. {4, 2, 1} turns into
    // {5, 2, 0}.
    words[32 + i] = ColourWord(Shifted(theme.Front[i], 1, 0, -1));
    // A darker variant of the back line. Blue loses one step where red and green lose two, so the
    // result leans towards blue, as in a night version of the same scenery.
    words[48 + i] = ColourWord(Shifted(theme.Back[i], -2, -2, -1));
  }
  return words;
}

}  // namespace zarquex::demo
