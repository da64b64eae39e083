// The patterns an edited tileset changes, on a small level: 480 patterns
// whose every pixel has its own index pattern, and a palette whose lines
// can be told apart.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "art/tileset_diff.h"
#include "art_fixtures.h"

namespace zarquex {
namespace {

using namespace testsupport;

constexpr int kCount = 480;

// Both lists are kept side by side, because a refusal for one tile does not rule out changes
// reported for others.
struct TDiff {
  std::vector<TPatternChange> Changes;
  std::vector<std::string> Refusals;
};

std::string AllOf(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
}

class TilesetDiff : public ::testing::Test {
 protected:
  // `imported` is the palette that changed pixels are looked up in, while palette_ stays the one
  // the unedited picture was drawn with. Refusals arrive through the callback during the call, the
  // changes as its result.
  TDiff Diff(const TRgbaImage& edited, const TPalette& imported) const {
    TDiff diff;
    diff.Changes = TilesetChanges(edited, patterns_, kCount, palette_, imported, "Level_07_Tileset.png",
                                  [&](std::string text) { diff.Refusals.push_back(std::move(text)); });
    return diff;
  }
  TDiff Diff(const TRgbaImage& edited) const { return Diff(edited, palette_); }

  // Paints pixel (x, y) of pattern n's copy on `line` in colour index
  // `index` of the ROM's palette (0: transparent).
  void Paint(TRgbaImage& image, int n, int line, int x, int y, int index) const {
    SetPixel(image, TilesetPoint(n, line, x, y), index == 0 ? 0 : palette_[std::size_t(16 * line + index)],
             index == 0 ? 0 : 255);
  }

  // The pattern's pixel indices after `change`.
  static int ChangedIndex(const TPatternChange& change, int x, int y) { return PatternIndex(change.Bytes, 0, x, y); }

  std::vector<std::uint8_t> patterns_ = CountingPatterns(kCount);
  TPalette palette_ = DistinctConsolePalette();
  // Must stay declared after patterns_ and palette_: members are initialised in order of
  // declaration, and this one is drawn from the other two.
  TRgbaImage rom_ = DrawnTileset(patterns_, palette_);
};

TEST_F(TilesetDiff, AnUnchangedTilesetChangesNothingWhateverThePaletteSays) {
  TPalette swapped = palette_;
  std::swap(swapped[3], swapped[7]);
  std::swap(swapped[16 + 1], swapped[16 + 15]);
  swapped[20] = MakeRgb(224, 224, 224);
  for (const TPalette* imported : {&palette_, &swapped}) {
    const TDiff diff = Diff(rom_, *imported);
    EXPECT_TRUE(diff.Changes.empty());
    EXPECT_TRUE(diff.Refusals.empty()) << AllOf(diff.Refusals);
  }
}

// Each case edits pixel (2, 5) of pattern 0x12A in the copies it names and
// expects the pattern's new index there, or none when the pattern stays.
TEST_F(TilesetDiff, AChangedPixelTakesTheIndexOfItsColourOnItsCopysLine) {
  constexpr int n = 0x12A, x = 2, y = 5;
  // (298 + 2 + 3 * 5) % 16 = 315 % 16 = 11.
  const int old = PatternIndex(patterns_, n, x, y);
  ASSERT_EQ(old, 11);  // the cases below change it
  struct Case {
    const char* what;
    std::function<void(TRgbaImage&, TPalette&)> edit;
    int index;  // -1: no change
  };
  const auto paint = [&](int line, RgbValue colour, std::uint8_t alpha = 255) {
    // Captures by value because the edit runs later, in the loop over the cases, when the
    // parameters of `paint` are gone.
    return [=](TRgbaImage& image, TPalette&) { SetPixel(image, TilesetPoint(n, line, x, y), colour, alpha); };
  };
  // Where one copy alone is edited, the other still shows index 11, and the edited one decides.
  // Index 0 is passed over for an opaque colour since it draws transparent, so of 0, 12 and 14
  // holding the same grey, 12 is taken. In the last case the new colour sits at index 11 itself,
  // so the pattern's bytes would stay the same and nothing is reported.
  const Case cases[] = {
      {"both copies alike", [&](TRgbaImage& image, TPalette&) {
         Paint(image, n, 0, x, y, 9);
         Paint(image, n, 1, x, y, 9);
       }, 9},
      {"line 0's copy only", paint(0, palette_[9]), 9},
      {"line 1's copy only", paint(1, palette_[16 + 9]), 9},
      {"erased in one copy: alpha 0 is index 0, whatever its colour", paint(1, MakeRgb(1, 2, 3), 0), 0},
      {"a colour twice on the line: the lowest index but 0",
       [&](TRgbaImage& image, TPalette& imported) {
         imported[16 + 12] = imported[16 + 14] = imported[16 + 0] = MakeRgb(96, 96, 96);
         SetPixel(image, TilesetPoint(n, 1, x, y), MakeRgb(96, 96, 96));
       }, 12},
      {"a colour of the imported palette, not the ROM's",
       [&](TRgbaImage& image, TPalette& imported) {
         imported[13] = MakeRgb(0, 0, 96);
         SetPixel(image, TilesetPoint(n, 0, x, y), MakeRgb(0, 0, 96));
       }, 13},
      {"both copies changed to colours of one index",
       [&](TRgbaImage& image, TPalette&) {
         Paint(image, n, 0, x, y, 4);
         Paint(image, n, 1, x, y, 4);
       }, 4},
      {"recoloured in the new palette's colour of its own index",
       [&](TRgbaImage& image, TPalette& imported) {
         imported[std::size_t(old)] = MakeRgb(64, 64, 64);
         SetPixel(image, TilesetPoint(n, 0, x, y), MakeRgb(64, 64, 64));
       }, -1},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, so that no edit or palette entry carries over to the next.
    TRgbaImage edited = rom_;
    TPalette imported = palette_;
    c.edit(edited, imported);
    const TDiff diff = Diff(edited, imported);
    EXPECT_TRUE(diff.Refusals.empty()) << c.what << "\n" << AllOf(diff.Refusals);
    if (c.index < 0) {
      EXPECT_TRUE(diff.Changes.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(diff.Changes.size(), 1u) << c.what;
    EXPECT_EQ(diff.Changes[0].Number, n) << c.what;
    // Goes through all 64 pixels: the one edited must have its new index and the other 63 the
    // ROM's.
    for (int py = 0; py < 8; ++py) {
      for (int px = 0; px < 8; ++px) {
        const int want = px == x && py == y ? c.index : PatternIndex(patterns_, n, px, py);
        EXPECT_EQ(ChangedIndex(diff.Changes[0], px, py), want) << c.what << " at " << px << "," << py;
      }
    }
  }
}

TEST_F(TilesetDiff, EditsAllOverTheTilesetComeBackAsTheirPatterns) {
  TRgbaImage edited = rom_;
  std::map<int, std::vector<int>> want;  // pattern -> its 64 new indices
  // The first and the last pattern, both sides of the step from one tile row to the next (31 and
  // 32), and both sides of 256.
  for (const int n : {0, 1, 31, 32, 255, 256, 479}) {
    std::vector<int> indices(64);
    for (int p = 0; p < 64; ++p) {
      // Pixel 0 gets n % 16, the index it already has, but pixel 1 gets (n + 7) % 16 instead of (n
      // + 1) % 16, so each of these patterns does change and must be reported.
      indices[std::size_t(p)] = (p * 7 + n) % 16;
      Paint(edited, n, (n + p) % 2, p % 8, p / 8, indices[std::size_t(p)]);  // copies chosen pixel by pixel
    }
    if (n == 31) {  // the other copy painted alike as well
      for (int p = 0; p < 64; ++p) Paint(edited, n, 1 - (n + p) % 2, p % 8, p / 8, indices[std::size_t(p)]);
    }
    want[n] = indices;
  }
  const TDiff diff = Diff(edited);
  EXPECT_TRUE(diff.Refusals.empty()) << AllOf(diff.Refusals);
  ASSERT_EQ(diff.Changes.size(), want.size());
  // The map runs in ascending pattern number, so the changes are expected in that order too. The
  // check of the sizes above keeps this iterator from running past the end.
  auto expected = want.begin();
  for (const TPatternChange& change : diff.Changes) {
    EXPECT_EQ(change.Number, expected->first);
    for (int p = 0; p < 64; ++p) {
      EXPECT_EQ(ChangedIndex(change, p % 8, p / 8), expected->second[std::size_t(p)])
          << "pattern " << change.Number << " pixel " << p;
    }
    ++expected;
  }
}

TEST_F(TilesetDiff, RefusesWhatItCannotTakeNamingTilePixelAndPlace) {
  struct Case {
    const char* what;
    std::function<void(TRgbaImage&)> edit;
    std::vector<std::string> refusals;  // each a part of one refusal, in order
  };
  const Case cases[] = {
      {"a colour not on the line",
       [&](TRgbaImage& image) { SetPixel(image, TilesetPoint(0x12A, 1, 3, 5), MakeRgb(230, 100, 224)); },
       {"tile 0x12A, line 1: pixel x 3, y 5; at 83,205 in Level_07_Tileset.png: colour 230 100 224 is not on "
        "line 1; the nearest there is 224 96 224 (index 15)"}},
      {"line 0's black, which only its index 0 holds",
       [&](TRgbaImage& image) { SetPixel(image, TilesetPoint(7, 0, 0, 0), 0); },
       {"tile 0x007, line 0: pixel x 0, y 0; at 56,0 in Level_07_Tileset.png: colour 0 0 0 is not on line 0; "
        "the nearest there is 32 0 0 (index 1); index 0 has it, but draws transparent"}},
      {"a pixel half transparent",
       [&](TRgbaImage& image) { SetPixel(image, TilesetPoint(2, 0, 1, 1), palette_[5], 128); },
       {"tile 0x002, line 0: pixel x 1, y 1; at 17,1 in Level_07_Tileset.png: alpha 128 is neither"}},
      {"copies changed to different indices",
       [&](TRgbaImage& image) {
         Paint(image, 40, 0, 6, 7, 8);  // the ROM has 3 and 4 there
         Paint(image, 40, 1, 6, 7, 9);
         Paint(image, 40, 0, 7, 7, 5);
         Paint(image, 40, 1, 7, 7, 6);
       },
       {"tile 0x028: pixel x 6, y 7 changed in both copies, to index 8 on line 0 (at 70,15) and to index 9 on "
        "line 1 (at 70,143) in Level_07_Tileset.png; 2 pixels of the tile differ so: edit one copy, or both alike"}},
      {"tiles past the level's patterns drawn on",
       [&](TRgbaImage& image) {
         Paint(image, kCount, 1, 4, 4, 1);
         Paint(image, 511, 0, 0, 1, 2);
         Paint(image, 511, 0, 0, 2, 2);
       },
       {"tile 0x1E0, line 1: drawn on at 4,252 in Level_07_Tileset.png (1 pixel), but the level has 480 "
        "patterns: more would change",
        "tile 0x1FF, line 0: drawn on at 248,121 in Level_07_Tileset.png (2 pixels)"}},
  };
  for (const Case& c : cases) {
    TRgbaImage edited = rom_;
    c.edit(edited);
    // Pattern 100 has index 100 % 16 = 4 at this pixel, so painting index 1 is a real change. None
    // of the cases touches this tile.
    Paint(edited, 100, 0, 0, 0, 1);  // an edit that is fine, left out all the same
    const TDiff diff = Diff(edited);
    ASSERT_EQ(diff.Refusals.size(), c.refusals.size()) << c.what << "\n" << AllOf(diff.Refusals);
    for (std::size_t k = 0; k < c.refusals.size(); ++k) {
      EXPECT_NE(diff.Refusals[k].find(c.refusals[k]), std::string::npos) << c.what << "\n" << diff.Refusals[k];
    }
    // Number 100 is the only one allowed here; an empty list passes as well.
    for (const TPatternChange& change : diff.Changes) {
      EXPECT_EQ(change.Number, 100) << c.what << ": a refused tile came back as a change";
    }
  }
}

TEST_F(TilesetDiff, APictureOfAnotherSizeIsRefusedWhole) {
  for (const auto& [width, height] : {std::pair{256, 255}, std::pair{512, 256}, std::pair{0, 0}}) {
    // The pixel buffer always fits the stated size, down to an empty one for 0 x 0, so it is the
    // size alone that is refused: one message for the whole picture and no changes.
    const TRgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 0)};
    const TDiff diff = Diff(image);
    EXPECT_TRUE(diff.Changes.empty());
    ASSERT_EQ(diff.Refusals.size(), 1u);
    EXPECT_EQ(diff.Refusals[0], "Level_07_Tileset.png is " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels, not the 256 x 256 of the level's tileset");
  }
}

}  // namespace
}  // namespace zarquex
