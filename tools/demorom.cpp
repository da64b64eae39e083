// zarquex-demorom OUTPUT: writes the demo ROM image, a stand-in for the game
// with a few levels drawn from scratch, so that the tool can be tried without
// the game. The same program always writes the same bytes.
#include <cstdio>
#include <exception>

#include "tools/demo_level.h"
#include "tools/demo_theme.h"
#include "tools/rombuilder.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarquex-demorom OUTPUT\n");
    return 2;
  }
  try {
    TRomBuilder rom;
    rom.SetHeaderSums(true);
    for (const demo::TTheme& theme : demo::DemoThemes()) {
      const demo::TLevelData level = demo::BuildLevel(theme);
      rom.SetLevel(static_cast<std::uint8_t>(theme.Level), level.Layout, level.Patterns, level.Palette);
    }
    const std::vector<std::uint8_t> image = rom.Build();
    if (!WriteFileBytes(argv[1], image)) {
      std::fprintf(stderr, "zarquex-demorom: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarquex-demorom: %s\n", e.what());
    return 1;
  }
  return 0;
}
