// The map drawn a band at a time and lent row by row: every lent row is the
// row of the map drawn whole, strip by strip, whichever way it is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mappicture/map_colours.h"
#include "mappicture/map_drawing.h"
#include "mappicture/map_palette.h"
#include "mappicture/map_picture.h"
#include "pngwriter/pngwriter.h"
#include "tests/support/bytes.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Random layout, patterns and palette: every tile differs from its
// neighbours, so a row from the wrong band or strip shows.
TLevelData RandomLevel() {
  TLevelData level;
  level.Layout = testsupport::RandomBytes(kLayoutBytesUsed, 7);
  level.Patterns = testsupport::RandomBytes(kPatternBytesUsed, 8);
  const Bytes palette = testsupport::RandomBytes(level.Palette.size(), 9);
  std::copy(palette.begin(), palette.end(), level.Palette.begin());
  return level;
}

// What a map shows: its planes and, for a layer picture, the priority.
struct TView {
  TMapPlanes Planes;
  std::optional<TPriority> Layer;
};
const TView kViews[] = {
    {TMapPlanes::A, {}},  {TMapPlanes::B, {}},  {TMapPlanes::AB, {}},
    {TMapPlanes::A, TPriority::Low}, {TMapPlanes::B, TPriority::High}, {TMapPlanes::AB, TPriority::Low},
    {TMapPlanes::AB, TPriority::High},
};

::testing::Message Describe(TView view) {
  ::testing::Message m;
  m << "planes " << static_cast<int>(view.Planes);
  if (view.Layer) m << (*view.Layer == TPriority::Low ? ", low" : ", high");
  return m;
}

// The map drawn whole, strip by strip: the colours of row y, column x at
// [y * kMapWidth + x].
std::vector<RgbValue> DrawWhole(const TLevelData& level, const TPalette& palette, TView view) {
  std::vector<RgbValue> map(std::size_t{kMapWidth} * kMapHeight);
  auto strip = std::make_unique<TStripBuffer>();
  for (int s = 0; s < kStripCount; ++s) {
    DrawMapStrip(level, palette, view.Planes, s, *strip, view.Layer);
    for (int y = 0; y < kStripSize; ++y) {
      std::copy_n(strip->begin() + y * kStripSize, kStripSize, map.begin() + y * kMapWidth + s * kStripSize);
    }
  }
  return map;
}

// The palette picture of the whole map, its strips' colours stored as
// their entries.
void DrawWholeIndexed(const TLevelData& level, const TPalette& palette, TView view, const TMapPalette& colours,
                      TPNGPicture& picture) {
  ASSERT_TRUE(CreateIndexedMapPicture(picture, colours));
  auto strip = std::make_unique<TStripBuffer>();
  for (int s = 0; s < kStripCount; ++s) {
    DrawMapStrip(level, palette, view.Planes, s, *strip, view.Layer);
    CopyStripIndices(*strip, s, colours, picture);
  }
}

// Row y as lent, against the same row of the whole map: its colours (whose
// alpha the encoder derives, as the flags of the lent row say), or the
// palette picture's entries.
void ExpectLentRow(TMapDrawing& drawing, const std::vector<RgbValue>& whole, TPNGPicture& wholeIndexed,
                   std::int32_t y, bool indexed) {
  const TMemoryRow lent = drawing.LentRow(y);
  if (indexed) {
    ASSERT_NE(lent.Pixels, nullptr) << "row " << y;
    const auto stride = static_cast<std::size_t>(wholeIndexed.HeaderChunk()->RowStride());
    ASSERT_TRUE(std::equal(lent.Pixels, lent.Pixels + stride, wholeIndexed.RowPointer(y))) << "row " << y;
    return;
  }
  ASSERT_NE(lent.Colours, nullptr) << "row " << y;
  ASSERT_TRUE(std::equal(lent.Colours, lent.Colours + kMapWidth, whole.begin() + std::ptrdiff_t{y} * kMapWidth))
      << "row " << y;
}

// The colours noted from the drawn map, by drawing it.
std::vector<RgbValue> DrawnColours(const TLevelData& level, const TPalette& palette, TView view) {
  TMapPalette colours(palette, DrawnAsConsole(view.Planes, view.Layer));
  auto strip = std::make_unique<TStripBuffer>();
  for (int s = 0; s < kStripCount; ++s) {
    DrawMapStrip(level, palette, view.Planes, s, *strip, view.Layer);
    colours.Note(*strip);
  }
  colours.AssignIndices();
  return {colours.Colours().begin(), colours.Colours().end()};
}

// The palette picture's colours are known before its first row: for one
// plane without drawing it. They are exactly the drawn map's, in the same
// order, also where the patterns end early (missing bytes draw colour 0).
TEST(MapDrawing, TheNotedColoursAreTheDrawnMapsColours) {
  const TLevelData whole = RandomLevel();
  const TLevelData cut = [&] {
    TLevelData level = whole;
    level.Patterns.resize(100 * kPatternBytes + 9);
    return level;
  }();
  for (const TLevelData* level : {&whole, &cut}) {
    const TPalette palette = ConvertPalette(level->Palette);
    for (const TView view : kViews) {
      SCOPED_TRACE(Describe(view) << (level == &cut ? ", patterns cut short" : ""));
      const TMapPalette noted = NoteMapColours(*level, palette, view.Planes, view.Layer);
      EXPECT_EQ(std::vector<RgbValue>(noted.Colours().begin(), noted.Colours().end()),
                DrawnColours(*level, palette, view));
    }
  }
}

TEST(MapDrawing, LentRowsAreTheRowsOfTheWholeMap) {
  const TLevelData level = RandomLevel();
  const TPalette palette = ConvertPalette(level.Palette);
  for (const TView view : kViews) {
    for (const bool indexed : {false, true}) {
      SCOPED_TRACE(Describe(view) << (indexed ? ", indexed" : ""));
      std::unique_ptr<TMapPalette> colours;
      std::vector<RgbValue> whole;
      TPNGPicture wholeIndexed;
      if (indexed) {
        colours = std::make_unique<TMapPalette>(NoteMapColours(level, palette, view.Planes, view.Layer));
        DrawWholeIndexed(level, palette, view, *colours, wholeIndexed);
      } else {
        whole = DrawWhole(level, palette, view);
      }

      TMapDrawing drawing(level, palette, view.Planes, colours.get(), {}, view.Layer);
      EXPECT_EQ(drawing.LentRow(0).Pixels, nullptr);  // nothing drawn yet
      EXPECT_EQ(drawing.LentRow(0).Colours, nullptr);
      for (std::int32_t y = 0; y < kMapHeight; ++y) {
        drawing.PrepareRows(y + 1);
        ExpectLentRow(drawing, whole, wholeIndexed, y, indexed);
      }
      EXPECT_EQ(drawing.LentRow(0).Colours, nullptr);  // only the last band is kept
      EXPECT_EQ(drawing.LentRow(0).Pixels, nullptr);
      // A second writing from the top draws the bands again.
      for (const std::int32_t y : {0, 17, 300}) {
        drawing.PrepareRows(y + 1);
        ExpectLentRow(drawing, whole, wholeIndexed, y, indexed);
      }
    }
  }
}

}  // namespace
}  // namespace zarquex
