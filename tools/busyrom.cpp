// zarquex-busyrom OUTPUT: writes the ROM image of the map encoder's hard
// cases: levels 1 to 3 busy levels of three seeds, level 4 demo level 7 with
// a tenth of its blocks replaced at random. The same program always writes
// the same bytes.
#include <cstdio>
#include <exception>

#include "tools/busy_level.h"
#include "tools/demo_theme.h"
#include "tools/rombuilder.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  if (argc != 2) {
    std::fprintf(stderr, "usage: zarquex-busyrom OUTPUT\n");
    return 2;
  }
  try {
    TRomBuilder rom;
    for (std::uint8_t level = 1; level <= 3; ++level) {
      const demo::TLevelData busy = demo::BuildBusyLevel(level * 7919u);
      rom.SetLevel(level, busy.Layout, busy.Patterns, busy.Palette);
    }
    for (const demo::TTheme& theme : demo::DemoThemes()) {
      if (theme.Level != 7) continue;
      const demo::TLevelData scattered = demo::ScatterBlocks(demo::BuildLevel(theme), 10, 4u);
      rom.SetLevel(4, scattered.Layout, scattered.Patterns, scattered.Palette);
    }
    if (!WriteFileBytes(argv[1], rom.Build())) {
      std::fprintf(stderr, "zarquex-busyrom: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zarquex-busyrom: %s\n", e.what());
    return 1;
  }
  return 0;
}
