#include "art/tileset_diff.h"

#include <cstdio>
#include <optional>

#include "render/sheets.h"

namespace zarquex {

namespace {

// Pixel access has no bounds check of its own. This equality is what keeps each place computed
// below inside a picture that passed the size check.
static_assert(kTilesetColumns * kTileSize == kTilesetSide && kTilesetTiles / kTilesetColumns * kTileSize == kTilesetSide,
              "the tileset the writer draws is the square read back");

constexpr int kLines = kTileSheetLines;
constexpr int kPixels = kTileSize * kTileSize;

struct TPixelPlace {
  int X = 0;  // in the tileset picture
  int Y = 0;
};

TPixelPlace PlaceOf(int pattern, int line, int x, int y) {
  const int tile = TilesetTile(line, pattern);
  return {tile % kTilesetColumns * kTileSize + x, tile / kTilesetColumns * kTileSize + y};
}

std::string Hex3(int value) {
  char text[8];
  // The mask holds the text to three digits, so it fits the buffer for any value.
  std::snprintf(text, sizeof text, "0x%03X", unsigned(value) & 0xFFFu);
  return text;
}

// What a copy of a pattern's pixel says: nothing changed, a new index, or
// a change that cannot be taken (already refused).
enum class TPixelState : std::uint8_t { Same, Changed, Refused };
// The index has a meaning only in the Changed state; in the other two it stays 0 and must not be
// used.
struct TPixel {
  TPixelState State = TPixelState::Same;
  std::uint8_t Index = 0;
};

// The index of `colour` among 1-15 of `line`, lowest first.
std::optional<std::uint8_t> IndexOnLine(const TPalette& palette, int line, RgbValue colour) {
  for (int index = 1; index < 16; ++index) {
    if (palette[std::size_t(16 * line + index)] == colour) return static_cast<std::uint8_t>(index);
  }
  return std::nullopt;
}

// The index among 1-15 of `line` whose colour lies nearest `colour`
// (straight distance in red, green and blue), lowest first.
int NearestIndexOnLine(const TPalette& palette, int line, RgbValue colour) {
  int best = 1;
  // A negative distance means that no entry has been measured yet. The strict comparison below
  // keeps the lower index when two lie equally near.
  long bestDistance = -1;
  for (int index = 1; index < 16; ++index) {
    const RgbValue entry = palette[std::size_t(16 * line + index)];
    const long dr = long{RedOf(entry)} - RedOf(colour);
    const long dg = long{GreenOf(entry)} - GreenOf(colour);
    const long db = long{BlueOf(entry)} - BlueOf(colour);
    const long distance = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  }
  return best;
}

// Serves one comparison. It keeps references to the picture, both palettes and the callback, so
// these must outlive it; only the ROM's tileset is its own, drawn once on construction.
class TTilesetDiff {
 public:
  TTilesetDiff(const TRgbaImage& edited, std::span<const std::uint8_t> patterns, std::uint32_t patternCount,
               const TPalette& romPalette, const TPalette& importedPalette, std::string_view shownName,
               const TRefuse& refuse)
      : edited_(edited), patterns_(patterns), patternCount_(patternCount < kPatternsUsed ? patternCount : kPatternsUsed),
        romPalette_(romPalette), imported_(importedPalette), shownName_(shownName), refuse_(refuse),
        rom_(DrawTileset(patterns)) {}

  std::vector<TPatternChange> Run() {
    std::vector<TPatternChange> changes;
    for (int pattern = 0; pattern < static_cast<int>(kPatternsUsed); ++pattern) {
      if (std::optional<TPatternChange> change = Pattern(pattern)) changes.push_back(*change);
    }
    return changes;
  }

 private:
  // The ROM's index of the pattern's pixel, as the tileset draws it.
  std::uint8_t RomIndex(int pattern, int x, int y) const {
    const TPixelPlace at = PlaceOf(pattern, 0, x, y);
    return rom_.At(at.X, at.Y) % 16;
  }

  std::string PixelName(int pattern, int line, int x, int y) const {
    const TPixelPlace at = PlaceOf(pattern, line, x, y);
    return TilesetTileName(pattern, line) + ": pixel x " + std::to_string(x) + ", y " + std::to_string(y) + "; at " +
           std::to_string(at.X) + "," + std::to_string(at.Y) + " in " + std::string(shownName_);
  }

  // Whether the copy's pixel shows what the ROM's tileset shows there.
  bool Unchanged(const std::uint8_t* rgba, int pattern, int line, int x, int y) const {
    const TPixelPlace at = PlaceOf(pattern, line, x, y);
    const std::uint8_t code = rom_.At(at.X, at.Y);
    // The colour beneath a transparent pixel is ignored, so an editor that rewrites it there
    // causes no change.
    if (!SheetCodeOpaque(code)) return rgba[3] == 0;
    // The ROM's palette is used on purpose: with the imported one, a palette edit alone would make
    // untouched pixels look changed.
    return rgba[3] == 255 && MakeRgb(rgba[0], rgba[1], rgba[2]) == SheetCodeColour(code, romPalette_);
  }

  TPixel Copy(int pattern, int line, int x, int y) {
    const TPixelPlace at = PlaceOf(pattern, line, x, y);
    const std::uint8_t* rgba = edited_.At(at.X, at.Y);
    // This must come before the colour lookup. An untouched pixel may show a colour that the
    // imported palette no longer has, and it would be refused below.
    if (Unchanged(rgba, pattern, line, x, y)) return {};
    if (rgba[3] == 0) return {TPixelState::Changed, 0};
    if (rgba[3] != 255) {
      refuse_(PixelName(pattern, line, x, y) + ": alpha " + std::to_string(rgba[3]) +
              " is neither transparent (0) nor opaque (255), and a tile's pixel is one or the other");
      return {TPixelState::Refused, 0};
    }
    const RgbValue colour = MakeRgb(rgba[0], rgba[1], rgba[2]);
    if (const std::optional<std::uint8_t> index = IndexOnLine(imported_, line, colour)) {
      return {TPixelState::Changed, *index};
    }
    const int nearest = NearestIndexOnLine(imported_, line, colour);
    std::string text = PixelName(pattern, line, x, y) + ": colour " + ColourText(colour) + " is not on line " +
                       std::to_string(line) + "; the nearest there is " +
                       ColourText(imported_[std::size_t(16 * line + nearest)]) + " (index " +
                       std::to_string(nearest) + ")";
    // The search skips index 0, so a colour found only there would otherwise be refused with no
    // hint that the line does hold it.
    if (imported_[std::size_t(16 * line)] == colour) text += "; index 0 has it, but draws transparent";
    refuse_(std::move(text));
    return {TPixelState::Refused, 0};
  }

  // A copy of a pattern past the level's count is refused if it changed.
  void RefusePastCount(int pattern, int line) {
    int changed = 0;
    TPixelPlace first;
    for (int p = 0; p < kPixels; ++p) {
      const int x = p % kTileSize;
      const int y = p / kTileSize;
      const TPixelPlace at = PlaceOf(pattern, line, x, y);
      if (Unchanged(edited_.At(at.X, at.Y), pattern, line, x, y)) continue;
      // Counts each changed pixel but remembers only the first place, so the copy gets one message
      // however much was drawn on it.
      if (changed++ == 0) first = at;
    }
    if (changed == 0) return;
    refuse_(TilesetTileName(pattern, line) + ": drawn on at " + std::to_string(first.X) + "," +
            std::to_string(first.Y) + " in " + std::string(shownName_) + " (" + std::to_string(changed) +
            (changed == 1 ? " pixel" : " pixels") + "), but the level has " + std::to_string(patternCount_) +
            (patternCount_ == 1 ? " pattern" : " patterns") +
            ": more would change what the console loads into its video memory");
  }

  std::optional<TPatternChange> Pattern(int pattern) {
    if (pattern >= static_cast<int>(patternCount_)) {
      // Both copies are checked, so a pattern drawn on in both is refused twice, once for each
      // line.
      for (int line = 0; line < kLines; ++line) RefusePastCount(pattern, line);
      return std::nullopt;  // a copy that did not change keeps the resource as it was
    }
    std::array<std::uint8_t, kPixels> indices{};
    bool refused = false;
    int conflicts = 0;
    int firstConflict = 0;
    std::array<std::uint8_t, kLines> conflictIndex{};
    for (int p = 0; p < kPixels; ++p) {
      const int x = p % kTileSize;
      const int y = p / kTileSize;
      const TPixel copies[kLines] = {Copy(pattern, 0, x, y), Copy(pattern, 1, x, y)};
      // The ROM's index is the starting value and stays wherever neither copy changed.
      indices[std::size_t(p)] = RomIndex(pattern, x, y);
      if (copies[0].State == TPixelState::Refused || copies[1].State == TPixelState::Refused) {
        refused = true;
        continue;
      }
      const bool changed0 = copies[0].State == TPixelState::Changed;
      const bool changed1 = copies[1].State == TPixelState::Changed;
      if (changed0 && changed1 && copies[0].Index != copies[1].Index) {
        // Only the first conflict is kept for the message; the rest are counted and reported
        // together after the loop.
        if (conflicts++ == 0) {
          firstConflict = p;
          conflictIndex = {copies[0].Index, copies[1].Index};
        }
        continue;
      }
      if (changed0) indices[std::size_t(p)] = copies[0].Index;
      if (changed1) indices[std::size_t(p)] = copies[1].Index;
    }
    if (conflicts > 0) {
      const int x = firstConflict % kTileSize;
      const int y = firstConflict / kTileSize;
      const TPixelPlace on0 = PlaceOf(pattern, 0, x, y);
      const TPixelPlace on1 = PlaceOf(pattern, 1, x, y);
      refuse_("tile " + Hex3(pattern) + ": pixel x " + std::to_string(x) + ", y " + std::to_string(y) +
              " changed in both copies, to index " + std::to_string(conflictIndex[0]) + " on line 0 (at " +
              std::to_string(on0.X) + "," + std::to_string(on0.Y) + ") and to index " +
              std::to_string(conflictIndex[1]) + " on line 1 (at " + std::to_string(on1.X) + "," +
              std::to_string(on1.Y) + ") in " + std::string(shownName_) +
              (conflicts == 1 ? std::string()
                              : "; " + std::to_string(conflicts) + " pixels of the tile differ so") +
              ": edit one copy, or both alike");
      refused = true;
    }
    // One bad pixel withholds the whole pattern, so a partly applied edit never reaches the
    // result.
    if (refused) return std::nullopt;

    TPatternChange change;
    change.Number = static_cast<std::uint16_t>(pattern);
    bool differs = false;
    for (std::size_t b = 0; b < kPatternBytes; ++b) {
      // Two pixels share a byte, the left one in the high half: byte 5 holds pixels 10 and 11,
      // which are x 2 and 3 of row 1, and indices 3 and 12 there give 0x3C.
      change.Bytes[b] = static_cast<std::uint8_t>(indices[2 * b] << 4 | indices[2 * b + 1]);
      const std::size_t at = kPatternBytes * std::size_t(pattern) + b;
      // A resource that ends early counts as zero bytes, so a blank tile beyond its end is no
      // difference.
      const std::uint8_t old = at < patterns_.size() ? patterns_[at] : 0;
      differs = differs || change.Bytes[b] != old;
    }
    // A changed pixel can still come to its old index. If index 3 was red and the imported palette
    // makes it blue, painting the pixel blue gives 3 again, and the bytes stay the same.
    if (!differs) return std::nullopt;
    return change;
  }

  const TRgbaImage& edited_;
  std::span<const std::uint8_t> patterns_;
  std::uint32_t patternCount_;
  const TPalette& romPalette_;
  const TPalette& imported_;
  std::string_view shownName_;
  const TRefuse& refuse_;
  TSheet rom_;
};

}  // namespace

std::string TilesetTileName(int pattern, int line) { return "tile " + Hex3(pattern) + ", line " + std::to_string(line); }

std::vector<TPatternChange> TilesetChanges(const TRgbaImage& edited, std::span<const std::uint8_t> patterns,
                                           std::uint32_t patternCount, const TPalette& romPalette,
                                           const TPalette& importedPalette, std::string_view shownName,
                                           const TRefuse& refuse) {
  // The byte count is checked along with the sides because pixels are later read by plain pointer
  // arithmetic; a full picture has 262144 bytes.
  if (edited.Width != kTilesetSide || edited.Height != kTilesetSide ||
      edited.Pixels.size() != std::size_t{4} * kTilesetSide * kTilesetSide) {
    refuse(std::string(shownName) + " is " + std::to_string(edited.Width) + " x " + std::to_string(edited.Height) +
           " pixels, not the " + std::to_string(kTilesetSide) + " x " + std::to_string(kTilesetSide) +
           " of the level's tileset");
    return {};
  }
  return TTilesetDiff(edited, patterns, patternCount, romPalette, importedPalette, shownName, refuse).Run();
}

}  // namespace zarquex
