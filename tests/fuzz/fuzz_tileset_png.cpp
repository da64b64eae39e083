// An edited tileset picture on any bytes: read as 8-bit RGBA through the
// PNG decoder (its size as the header states it, or a failure with a
// cause), and a picture of the tileset's size compared with a level's
// tileset. Every change is a pattern of the level that differs from the
// ROM's; every refusal is one line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "art/png_read.h"
#include "art/tileset_diff.h"
#include "tileset_level.h"

using namespace zarquex;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_tileset_png: %s\n", what);
  std::abort();
}

// Enough for the tileset and small pictures of every kind; the decoder's
// memory stays far below the fuzzer's limit.
constexpr std::uint64_t kMostPixels = 1u << 20;
constexpr std::uint32_t kPatternCount = fuzz::kTilesetPatternCount;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  const std::span<const std::uint8_t> bytes(data, length);
  const TResult<TPngSize> size = ReadPngSize(bytes);
  const TResult<TRgbaImage> image = ReadPngRgba8(bytes, kMostPixels);
  if (!image) {
    if (image.Cause().empty()) Fail("a failure without a cause");
    return 0;
  }
  if (!size) Fail("a picture read whose size could not be");
  if (std::uint32_t(image->Width) != size->Width || std::uint32_t(image->Height) != size->Height) {
    Fail("a picture of another size than its header's");
  }
  if (image->Pixels.size() != std::size_t{4} * size->Width * size->Height) Fail("not four bytes a pixel");

  static const std::vector<std::uint8_t> patterns = fuzz::TilesetLevelPatterns();
  static const TPalette palette = fuzz::TilesetLevelPalette();
  TPalette imported = palette;
  imported[17] = imported[18];  // a colour twice on line 1
  std::size_t refusals = 0;
  const std::vector<TPatternChange> changes =
      TilesetChanges(*image, patterns, kPatternCount, palette, imported, "Level_07_Tileset.png", [&](const std::string& text) {
        ++refusals;
        if (text.empty() || text.find('\n') != std::string::npos) Fail("a refusal that is not one line");
      });
  if ((image->Width != kTilesetSide || image->Height != kTilesetSide) && (refusals != 1 || !changes.empty())) {
    Fail("a picture of another size not refused whole");
  }
  int last = -1;
  for (const TPatternChange& change : changes) {
    if (change.Number >= kPatternCount) Fail("a change past the level's patterns");
    if (int{change.Number} <= last) Fail("changes out of order");
    last = change.Number;
    if (std::equal(change.Bytes.begin(), change.Bytes.end(), patterns.begin() + std::ptrdiff_t(kPatternBytes * change.Number))) {
      Fail("a change that changes nothing");
    }
  }
  return 0;
}
