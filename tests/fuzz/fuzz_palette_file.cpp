// The palette file reader on any bytes. It takes the file exactly when it
// refuses nothing; every refusal is one line; what it takes is 64 colours
// the console can show, and the file written of them reads back the same.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "art/palette_file.h"

using namespace zarquex;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_palette_file: %s\n", what);
  std::abort();
}

bool Read(std::span<const std::uint8_t> bytes, TPalette& colours, std::size_t& refusals) {
  refusals = 0;
  return ReadPaletteFile(bytes, "Level_07_Palette.gpl", colours, [&](const std::string& text) {
    ++refusals;
    if (text.empty()) Fail("an empty refusal");
    if (text.find('\n') != std::string::npos || text.find('\r') != std::string::npos) Fail("a refusal of two lines");
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  TPalette colours{};
  std::size_t refusals = 0;
  const bool taken = Read({data, length}, colours, refusals);
  if (taken != (refusals == 0)) Fail("taken although refused, or refused without a word");
  if (!taken) return 0;
  for (const RgbValue colour : colours) {
    if (!IsConsoleColour(colour)) Fail("a colour the console cannot show taken");
  }
  const std::string again = PaletteFileText(colours, 7);
  TPalette back{};
  if (!Read(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()), back, refusals)) {
    Fail("the written file refused");
  }
  if (back != colours) Fail("the written file reads back other colours");
  return 0;
}
