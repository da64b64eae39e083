// The palette of a map picture: found from the drawn colours, black first,
// as deep as the colours need, each colour on its own entry.
#include <gtest/gtest.h>

#include <vector>

#include "mappicture/map_drawing.h"
#include "mappicture/map_palette.h"
#include "mappicture/map_picture.h"
#include "pngwriter/pngwriter.h"

namespace zarquex {
namespace {

// A level palette of hardware colours: entry k has red 32 * (k % 8) and
// green 32 * (k / 8), so entry 0 is black and the others are distinct.
TPalette LevelPalette() {
  TPalette palette{};
  for (int k = 0; k < kPaletteSize; ++k)
    palette[k] = MakeRgb(static_cast<std::uint8_t>(32 * (k % 8)), static_cast<std::uint8_t>(32 * (k / 8)), 0);
  return palette;
}

TEST(MapPalette, BlackFirstThenLevelOrderAndTheDepthTheCountNeeds) {
  const TPalette level = LevelPalette();
  struct Case {
    std::vector<int> drawn;  // level entries, in the order drawn
    std::vector<int> want;   // the entries' colours in index order
    int depth;
  };
  const Case cases[] = {
      {{9}, {9}, 1},
      {{9, 0, 9}, {0, 9}, 1},  // black moves to the front
      {{12, 3, 0}, {0, 3, 12}, 4},
      {{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
      {{16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 8},
      {{63, 1}, {1, 63}, 1},  // no black: no entry for it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.drawn.size() << " colours drawn");
    TMapPalette colours(level);
    std::vector<RgbValue> pixels;
    for (int entry : c.drawn) pixels.insert(pixels.end(), 3, level[entry]);  // runs, as maps have them
    colours.Note(pixels);
    colours.AssignIndices();
    std::vector<RgbValue> want;
    for (int entry : c.want) want.push_back(level[entry]);
    EXPECT_EQ(std::vector<RgbValue>(colours.Colours().begin(), colours.Colours().end()), want);
    EXPECT_EQ(colours.HasBlack(), c.want.front() == 0);
    EXPECT_EQ(colours.BitDepth(), c.depth);

    std::vector<std::uint8_t> indices(pixels.size(), 0xEE);
    colours.ToIndices(pixels, indices);
    for (std::size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(want.at(indices[i]), pixels[i]) << "pixel " << i;
  }
}

// A level whose palette repeats a colour and holds colours that are no
// hardware colours (their keys collide): each still finds its one entry.
TEST(MapPalette, RepeatedAndCollidingColoursFindTheirOwnEntry) {
  TPalette level{};
  for (int k = 0; k < kPaletteSize; ++k) level[k] = MakeRgb(static_cast<std::uint8_t>(k + 1), 7, 0);  // all one key
  level[10] = level[3];
  TMapPalette colours(level);
  const std::vector<RgbValue> pixels{level[3], level[10], level[4], level[63], 0};
  colours.Note(pixels);
  colours.AssignIndices();
  EXPECT_EQ(std::vector<RgbValue>(colours.Colours().begin(), colours.Colours().end()),
            (std::vector<RgbValue>{0, level[3], level[4], level[63]}));
  std::vector<std::uint8_t> indices(pixels.size());
  colours.ToIndices(pixels, indices);
  EXPECT_EQ(indices, (std::vector<std::uint8_t>{1, 1, 2, 3, 0}));
}

// The palette picture of a map at each depth: its PLTE and tRNS, and each
// strip column's indices in their packed fields.
TEST(IndexedMapPicture, PaletteTransparencyAndPackedIndices) {
  const TPalette level = LevelPalette();
  for (const int count : {2, 16, 17}) {
    SCOPED_TRACE(::testing::Message() << count << " colours");
    TMapPalette colours(level);
    auto strip = std::make_unique<TStripBuffer>();
    for (std::size_t i = 0; i < strip->size(); ++i) (*strip)[i] = level[(i * 7 + i / 512) % static_cast<std::size_t>(count)];
    colours.Note(*strip);
    colours.AssignIndices();

    TPNGPicture picture;
    ASSERT_TRUE(CreateIndexedMapPicture(picture, colours));
    CopyStripIndices(*strip, 5, colours, picture);
    EXPECT_EQ(picture.HeaderChunk()->HeaderRecord.BitDepth, count == 2 ? 1 : count == 16 ? 4 : 8);
    EXPECT_EQ(picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount, count);
    const TChunktRNS* transparency = picture.Chunks.FindChunk<TChunktRNS>();
    ASSERT_NE(transparency, nullptr);
    EXPECT_EQ(transparency->DataSize(), 1u);
    EXPECT_EQ(transparency->TransparencyTable[0], 0);
    for (int y = 0; y < kStripSize; y += 37) {
      for (int x = 0; x < kStripSize; ++x) {
        ASSERT_EQ(picture.ReadPixel(5 * kStripSize + x, y), (*strip)[static_cast<std::size_t>(y) * kStripSize + x])
            << "pixel " << x << ", " << y;
      }
    }
    EXPECT_EQ(picture.ReadPixel(6 * kStripSize, 0), level[0]);  // other strips untouched: index 0
  }
}

}  // namespace
}  // namespace zarquex
