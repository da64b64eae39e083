#include "mappicture/map_drawing.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/faults.h"
#include "render/vdp.h"

namespace zarquex {

namespace {

// Calls copy(strip row, picture row) for each row of `rows` that lies in
// the strip and in the picture.
template <class TCopyRow>
void ForStripRows(const TPNGPicture& picture, TStripRows rows, TCopyRow copy) {
  const int first = std::max({rows.First, 0, rows.First - rows.PictureRow});
  const int end = std::min({rows.End, kStripSize, rows.First - rows.PictureRow + picture.Height()});
  for (int y = first; y < end; ++y) copy(y, rows.PictureRow + (y - rows.First));
}

}  // namespace

void CopyStripIndices(const TStripBuffer& strip, int stripIndex, const TMapPalette& colours, TPNGPicture& picture,
                      TStripRows rows) {
  std::array<std::uint8_t, kStripSize> indices{};
  ForStripRows(picture, rows, [&](int y, int pictureRow) {
    colours.ToIndices(std::span(strip.data() + static_cast<std::size_t>(y) * kStripSize, kStripSize), indices);
    picture.WriteIndexRun(stripIndex * kStripSize, pictureRow, indices);
  });
}

void DrawMapStrip(const TLevelData& level, const TPalette& palette, TMapPlanes planes, int stripIndex,
                  TStripBuffer& out, std::optional<TPriority> layer) {
  const auto s = static_cast<std::uint16_t>(stripIndex);
  const TPlane plane = planes == TMapPlanes::A ? TPlane::A : TPlane::B;
  if (!DrawnAsConsole(planes, layer)) {
    RenderStrip(level.Layout, level.Patterns, palette, s, plane, out);
    return;
  }
  const std::vector<std::uint8_t> back = BuildLayerNameTable(level.Layout, s, plane);
  std::vector<std::uint8_t> front;
  if (planes == TMapPlanes::AB) front = BuildLayerNameTable(level.Layout, s, TPlane::A);
  const std::span<const std::uint8_t> tables[] = {back, front};
  // A strip always holds its own rows.
  static_cast<void>(DrawLayers(level.Patterns, ConsolePalette(palette), std::span(tables, front.empty() ? 1 : 2),
                               layer, out, kStripSize, 0, kNameTableSide));
}

TMapDrawing::TMapDrawing(const TLevelData& level, const TPalette& palette, TMapPlanes planes,
                         const TMapPalette* indexed, std::function<void()> bandStarted,
                         std::optional<TPriority> layer)
    : level_(level),
      palette_(palette),
      indexed_(indexed),
      bandStarted_(std::move(bandStarted)),
      layer_(layer),
      console_(DrawnAsConsole(planes, layer)),
      consolePalette_(ConsolePalette(palette)),
      colourCheck_(level.Patterns, palette) {
  // The band (and the strip the palette picture's band is drawn through)
  // are taken now, before the deflater's workers: where memory is short,
  // fewer workers start rather than the drawing failing. A band takes a
  // megabyte where the map would take 32. Should the indices' picture not
  // be made, no row is lent and the save fails.
  if (indexed_ != nullptr) {
    strip_.resize(1);
    CreateIndexedPicture(bandIndices_, *indexed_, kMapWidth, kBandRows);
  } else {
    FailAllocationIfInjected(TFault::PictureMemory);
    bandColours_.resize(std::size_t{kMapWidth} * kBandRows);
  }
  const TPlane back = planes == TMapPlanes::A ? TPlane::A : TPlane::B;
  const std::uint16_t mask = console_ ? kLayerWordMask : kNameWordMask;
  backTables_.reserve(kStripCount);
  for (int s = 0; s < kStripCount; ++s) {
    backTables_.push_back(BuildNameTable(level_.Layout, static_cast<std::uint16_t>(s), back, mask));
  }
  if (planes == TMapPlanes::AB) {
    frontTables_.reserve(kStripCount);
    for (int s = 0; s < kStripCount; ++s) {
      frontTables_.push_back(BuildNameTable(level_.Layout, static_cast<std::uint16_t>(s), TPlane::A, mask));
    }
  }
}

void TMapDrawing::PrepareRows(std::int32_t end) {
  if (end < 1) return;
  const int wanted = (std::min(end, kMapHeight) - 1) / kBandRows;
  if (wanted < bandsDrawn_) {
    // Written again from an earlier row: only the last band is kept.
    if (wanted != bandInMemory_) DrawBand(wanted);
    return;
  }
  while (bandsDrawn_ <= wanted) {
    if (bandStarted_) bandStarted_();
    DrawBand(bandsDrawn_++);
  }
}

TMemoryRow TMapDrawing::LentRow(std::int32_t y) {
  if (y < 0 || y / kBandRows != bandInMemory_) return {};
  const int row = y % kBandRows;
  if (indexed_ != nullptr) {
    return {bandIndices_.HasHeaderChunk() ? bandIndices_.RowPointer(row) : nullptr, nullptr, nullptr};
  }
  const std::size_t start = static_cast<std::size_t>(row) * kMapWidth;
  TMemoryRow lent;
  lent.Colours = bandColours_.data() + start;
  // The encoder derives the alpha from the colours.
  lent.BlackTransparent = !console_;
  lent.AlphaInColours = console_;
  return lent;
}

void TMapDrawing::DrawBand(int band) {
  const int firstRow = band * kBandRows;
  const int firstTileRow = band * kBandTileRows;
  for (std::size_t s = 0; s < backTables_.size(); ++s) {
    // Asked of the name table, tile by tile, only until a first colour
    // shows, so that a map with colours pays for a few tiles' lookups. A
    // map drawn by the console's rules keeps black opaque: not asked.
    if (!coloured_ && !console_) {
      coloured_ = colourCheck_.DrawsColour(backTables_[s], firstTileRow, firstTileRow + kBandTileRows);
    }
    if (indexed_ != nullptr) {
      TStripBuffer& strip = strip_.front();
      if (!DrawStripBand(s, firstTileRow, std::span(strip).subspan(std::size_t(firstRow) * kStripSize), kStripSize)) {
        bandInMemory_ = -1;
        return;
      }
      CopyStripIndices(strip, static_cast<int>(s), *indexed_, bandIndices_, {firstRow, firstRow + kBandRows, 0});
      continue;
    }
    // Drawn straight into the strip's columns of the band.
    if (!DrawStripBand(s, firstTileRow, std::span(bandColours_).subspan(s * kStripSize), kMapWidth)) {
      bandInMemory_ = -1;  // no row of it is lent, and the save fails
      return;
    }
  }
  bandInMemory_ = band;
}

bool TMapDrawing::DrawStripBand(std::size_t strip, int firstTileRow, std::span<RgbValue> out,
                                std::ptrdiff_t stride) {
  const int endTileRow = firstTileRow + kBandTileRows;
  if (!console_) return DrawPlane(level_.Patterns, palette_, backTables_[strip], out, stride, firstTileRow, endTileRow);
  // Back to front: plane B (or the one plane), then plane A.
  std::span<const std::uint8_t> tables[2] = {backTables_[strip]};
  std::size_t count = 1;
  if (!frontTables_.empty()) tables[count++] = frontTables_[strip];
  return DrawLayers(level_.Patterns, consolePalette_, std::span(tables, count), layer_, out, stride, firstTileRow,
                    endTileRow);
}

}  // namespace zarquex
