// A level loaded from a ROM image the fuzzer describes, then strips of both
// planes drawn from it. The input names the level, the two directory
// records, the palette, the bytes at the data area and where the image
// ends, so that damaged records, sizes and offsets are reached at once
// instead of by guessing a 400 KiB file.
//
// Checked: the load fails exactly when the image ends before a record's
// size or offset field, with a one-line cause; the resources never exceed
// what the renderer can read, and reach the stated size unless it is cut;
// the palette is the image's bytes with missing ones zero; every drawn
// pixel is a colour of the level's palette format, and the lower half of a
// plane B strip is pattern 0 on palette line 0. The level list (--list)
// names the level exactly when its records and palette could be the game's.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/level_list.h"
#include "fuzz_input.h"
#include "render/strip.h"
#include "render/vdp.h"
#include "rom/resources.h"

using namespace zarquex;

namespace {

constexpr std::uint64_t kLongestOvershoot = 59;

[[noreturn]] void Fail(const char* what, std::uint64_t a = 0, std::uint64_t b = 0) {
  std::fprintf(stderr, "fuzz_level_render: %s (%llu, %llu)\n", what, static_cast<unsigned long long>(a),
               static_cast<unsigned long long>(b));
  std::abort();
}

void PlaceBE32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) { StoreBE32(&image[at], v); }

std::vector<std::uint8_t> BuildImage(const fuzz::TRomInput& in, std::uint8_t levelIndex) {
  std::vector<std::uint8_t> image(fuzz::kRomDataStart + in.Data.size(), 0);
  const std::size_t layoutRecord = RecordOffset(LayoutRecord(levelIndex));
  const std::size_t patternRecord = RecordOffset(PatternRecord(levelIndex));
  PlaceBE32(image, layoutRecord + 2, in.LayoutOffset);
  PlaceBE32(image, layoutRecord + 6, in.LayoutSize);
  PlaceBE32(image, patternRecord + 2, in.PatternOffset);
  PlaceBE32(image, patternRecord + 6, in.PatternSize);
  std::copy(in.Palette.begin(), in.Palette.end(), image.begin() + PaletteOffset(levelIndex));
  std::copy(in.Data.begin(), in.Data.end(), image.begin() + fuzz::kRomDataStart);
  if (in.Cut != 0 && in.Cut < image.size()) image.resize(in.Cut);
  return image;
}

void CheckResourceSize(std::size_t got, std::uint32_t stated, std::uint32_t cap) {
  const std::uint64_t least = std::min<std::uint64_t>(stated, cap);
  const std::uint64_t most = stated == 0 ? 0 : std::min<std::uint64_t>(std::uint64_t{stated} + kLongestOvershoot, cap);
  if (got < least || got > most) Fail("resource size outside the stated size and the cap", got, stated);
}

// Colours made from palette words have components that are multiples of 32
// and nothing above bit 23.
bool IsPaletteColour(RgbValue c) { return (c & 0xFF1F1F1Fu) == 0; }

// Not traced: a pixel loop has no branch worth learning from.
#if defined(__clang__)
#define ZARQUEX_NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define ZARQUEX_NOT_TRACED
#endif
ZARQUEX_NOT_TRACED void CheckStrip(const TStripBuffer& strip, bool planeA, const TLevelData& level, const TPalette& palette) {
  for (std::size_t i = 0; i < strip.size(); ++i) {
    if (!IsPaletteColour(strip[i])) Fail("pixel is no palette colour", i, strip[i]);
  }
  if (planeA) return;
  // Plane B is eight blocks high: tile rows 32-63 hold word 0.
  for (int y = kStripSize / 2; y < kStripSize; ++y) {
    for (int x = 0; x < kStripSize; ++x) {
      const std::uint8_t pair = ByteAt(level.Patterns, static_cast<std::size_t>((y % 8) * 4 + (x % 8) / 2));
      const int index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
      if (strip[static_cast<std::size_t>(y) * kStripSize + x] != palette[static_cast<std::size_t>(index)]) {
        Fail("plane B lower half is not pattern 0", static_cast<std::uint64_t>(x), static_cast<std::uint64_t>(y));
      }
    }
  }
}

// What --list must make of the level: listed exactly when its layout
// record is whole and both records state what the format holds, from data
// inside the image, with the palette inside it too.
void CheckListed(const std::vector<std::uint8_t>& image, const fuzz::TRomInput& in, std::uint8_t level) {
  const std::uint8_t index = LevelIndex(level);
  auto dataInside = [&](std::uint32_t offset, std::uint32_t size) {
    return size == 0 || std::uint64_t{kResourceDirectory} + offset < image.size();
  };
  const bool expected = image.size() >= RecordOffset(LayoutRecord(index)) + 10u && in.LayoutSize != 0 &&
                        in.LayoutSize <= kLayoutBytesUsed && in.PatternSize <= kPatternBytesUsed &&
                        in.PatternSize % kPatternBytes == 0 && dataInside(in.LayoutOffset, in.LayoutSize) &&
                        dataInside(in.PatternOffset, in.PatternSize) &&
                        std::uint64_t{PaletteOffset(index)} + kPaletteBytes <= image.size();
  TMemoryStream rom(image);
  const TResult<std::vector<TLevelSummary>> listed = ListLevels(rom);
  if (!listed) Fail("the list of a memory image failed");
  const auto found =
      std::find_if(listed->begin(), listed->end(), [&](const TLevelSummary& s) { return s.Level == level; });
  if ((found != listed->end()) != expected) Fail("the list does not follow the records", expected, image.size());
  if (found != listed->end() && (found->LayoutBytes != in.LayoutSize || found->PatternBytes != in.PatternSize)) {
    Fail("the list states other sizes", found->LayoutBytes, found->PatternBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  const fuzz::TRomInput input = fuzz::TRomInput::Parse({data, length});
  const std::uint8_t levelIndex = LevelIndex(input.Level);
  const std::vector<std::uint8_t> image = BuildImage(input, levelIndex);

  CheckListed(image, input, input.Level);

  TMemoryStream rom(image);
  const TResult<TLevelData> loadedLevel = LoadLevel(rom, levelIndex);
  const bool loaded = loadedLevel.Ok();

  const std::uint64_t fieldsEnd =
      std::max(RecordOffset(LayoutRecord(levelIndex)), RecordOffset(PatternRecord(levelIndex))) + 10u;
  const bool recordsPresent = image.size() >= fieldsEnd;
  if (loaded != recordsPresent) Fail("load result does not follow the records' presence", loaded, image.size());
  if (rom.Size() != image.size()) Fail("loading changed the image's size", rom.Size(), image.size());
  if (!loaded) {
    const std::string& cause = loadedLevel.Cause();
    if (cause.empty() || cause.find_first_of("\r\n") != std::string::npos) Fail("cause is not one line");
    return 0;
  }
  const TLevelData& level = *loadedLevel;

  CheckResourceSize(level.Layout.size(), input.LayoutSize, kLayoutBytesUsed);
  CheckResourceSize(level.Patterns.size(), input.PatternSize, kPatternBytesUsed);
  const std::size_t paletteAt = PaletteOffset(levelIndex);
  for (std::size_t i = 0; i < level.Palette.size(); ++i) {
    if (level.Palette[i] != ByteAt(image, paletteAt + i)) Fail("palette byte differs from the image", i);
  }

  const TPalette palette = ConvertPalette(level.Palette);
  static TStripBuffer strip;  // 1 MiB: off the stack
  for (const std::uint8_t s : input.Strips) {
    const auto stripIndex = static_cast<std::uint16_t>(s % kStripCount);
    for (const bool planeA : {true, false}) {
      std::fill(strip.begin(), strip.end(), RgbValue{0xFFFFFFFFu});  // what is not drawn shows
      RenderStrip(level.Layout, level.Patterns, palette, stripIndex, planeA ? TPlane::A : TPlane::B, strip);
      CheckStrip(strip, planeA, level, palette);
    }
  }
  return 0;
}
