// The look of each demo level: its palette and what its scenery and terrain
// are made of.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace zarquex::demo {

// Palette line 0: the foreground terrain. Line 1: sky and distant scenery,
// also used by foreground pieces (gems, cloud platforms).
enum TFront : int {
  kOutline = 1, kDirtDark, kDirt, kDirtLight, kGrassDark, kGrass, kGrassLight,
  kStoneDark, kStone, kStoneLight, kBrickDark, kBrick, kMortar, kAccent, kAccent2
};
enum TBack : int {
  kSkyTop = 1,  // kSkyTop to kSkyTop + 5: the sky from its top to the horizon
  kCloudShade = 7, kCloud, kFarDark, kFar, kFarLight, kHillDark, kHill, kSnow, kGlow
};
constexpr int kSkyShades = 6;

// A colour as three 3-bit levels (0-7).
struct TRgb3 {
  int R = 0;
  int G = 0;
  int B = 0;
};

enum class TScenery { Mountains, City, Peaks };
enum class TPlatformStyle { Brick, Ledge, Cloud };

struct TTerrainMood {
  int PitPercent;       // chance that a flat stretch ends at a pit
  int SlopePercent;     // chance of a slope (else a step or nothing)
  int StepPercent;
  int TreePercent;      // decoration chances per flat stretch
  int BushPercent;
  int PlatformPercent;  // chance per column of a floating platform starting
};

struct TTheme {
  int Level;  // as typed on the command line
  const char* Name;
  std::uint32_t Seed;
  std::array<TRgb3, 16> Front;
  std::array<TRgb3, 16> Back;
  TScenery Scenery;
  TPlatformStyle Platforms;
  bool Moon;     // a moon instead of a sun
  bool Hills;    // a band of wooded hills in front of the mountains
  int SnowLine;  // plane B rows above this pixel row get snow on the mountains
  TTerrainMood Mood;
};

std::span<const TTheme> DemoThemes();

// All four lines: 0 and 1 as the theme says, 2 and 3 a warmer and a darker
// variant of them (the renderer folds lines 2 and 3 back to 0 and 1).
std::array<std::uint16_t, 64> PaletteWords(const TTheme& theme);

}  // namespace zarquex::demo
