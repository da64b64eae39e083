/*
 * Turns a level's tiles or blocks into PNG pictures. DrawLevelSheet makes a sheet of colour codes,
 * and SaveSheetFile encodes it as seen through a view, which sets the scale and may add a grid. A
 * TSheetColours passed along makes the picture hold palette indices; a null pointer makes it hold
 * colours and alpha. The picture borrows its rows from a TSheetRows, which has to stay alive and
 * attached until SavePicture returns.
 */
#include "sheets/sheet_files.h"

#include <algorithm>
#include <array>
#include <memory>

#include "output/level_files.h"
#include "platform/quoted.h"
#include "pngwriter/imagedata.h"
#include "pngwriter/pngwriter.h"

namespace zarquex {

namespace {

// The palette picture of a sheet: the transparent entry first, where the
// sheet has one, then each opaque colour it shows once, in code order.
struct TSheetColours {
  std::vector<RgbValue> Entries;
  bool HasTransparent = false;
  std::array<std::uint8_t, kSheetCodes> IndexOf{};

  // PNG's 2-bit depth is not used: 2 entries take 1 bit, 3 to 16 take 4, and 17 or more take 8.
  int BitDepth() const { return Entries.size() <= 2 ? 1 : Entries.size() <= 16 ? 4 : 8; }
};

TSheetColours SheetColours(const TSheet& sheet, TSheetView view, const TPalette& palette) {
  std::array<bool, kSheetCodes> used{};
  for (const std::uint8_t code : sheet.Codes) used[code] = true;
  // Grid lines come from the view and not from sheet.Codes, so their code is marked here;
  // otherwise it would keep index 0.
  if (view.Grid) used[kSheetGridLine] = true;
  TSheetColours colours;
  for (int code = 0; code < kSheetCodes; ++code) {
    if (used[std::size_t(code)] && !SheetCodeOpaque(static_cast<std::uint8_t>(code))) colours.HasTransparent = true;
  }
  if (colours.HasTransparent) colours.Entries.push_back(0);
  for (int code = 0; code < kSheetCodes; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    if (!used[std::size_t(code)] || !SheetCodeOpaque(c)) continue;  // transparent codes keep entry 0
    const RgbValue colour = SheetCodeColour(c, palette);
    // The search steps over the transparent entry. Its stored value 0 equals opaque black, and a
    // match there would make black pixels transparent.
    const auto first = colours.HasTransparent ? colours.Entries.begin() + 1 : colours.Entries.begin();
    auto found = std::find(first, colours.Entries.end(), colour);
    if (found == colours.Entries.end()) {
      colours.Entries.push_back(colour);
      found = colours.Entries.end() - 1;
    }
    colours.IndexOf[code] = static_cast<std::uint8_t>(found - colours.Entries.begin());
  }
  return colours;
}

// The shown sheet, lent to the encoder a row at a time: as colours with
// their alpha, or as packed palette indices.
class TSheetRows final : public TRowSource {
 public:
  TSheetRows(const TSheet& sheet, TSheetView view, const TPalette& palette, const TSheetColours* indexed)
      : sheet_(sheet), view_(view), palette_(palette), indexed_(indexed),
        width_(ViewWidth(sheet, view)), codes_(std::size_t(width_)) {
    if (indexed_ != nullptr) {
      packed_.resize(std::size_t(LineSizeFor(width_, ctIndexed, static_cast<std::uint8_t>(indexed_->BitDepth()))));
    } else {
      colours_.resize(std::size_t(width_));
      alpha_.resize(std::size_t(width_));
    }
  }

  // Renders only the last row below `end`, clamped to the picture: with height 100, both 100 and
  // 120 prepare row 99. A LentRow for that row then finds it ready.
  void PrepareRows(std::int32_t end) override {
    if (end >= 1) MakeRow(std::min(end, ViewHeight(sheet_, view_)) - 1);
  }

  // The returned pointers lead into this object's single row buffer, so they hold good only until
  // another row is made. A row outside the picture gives an empty TMemoryRow.
  TMemoryRow LentRow(std::int32_t y) override {
    if (y < 0 || y >= ViewHeight(sheet_, view_)) return {};
    MakeRow(y);
    TMemoryRow row;
    if (indexed_ != nullptr) {
      row.Pixels = packed_.data();
    } else {
      row.Colours = colours_.data();
      row.Alpha = alpha_.data();
    }
    return row;
  }

 private:
  void MakeRow(int y) {
    if (y == row_) return;
    ViewRow(sheet_, view_, y, codes_);
    if (indexed_ != nullptr) {
      const int depth = indexed_->BitDepth();
      const int perByte = 8 / depth;
      // Pixels are ORed in below, so the bits of the previous row have to go first.
      std::fill(packed_.begin(), packed_.end(), std::uint8_t{0});
      for (std::size_t x = 0; x < codes_.size(); ++x) {
        // The leftmost pixel takes the highest bits, as PNG packs them. At depth 4, x = 5 lands in
        // byte 2 with shift 0; at depth 1, x = 10 lands in byte 1 with shift 5.
        const int shift = 8 - depth * (1 + static_cast<int>(x) % perByte);
        packed_[x / std::size_t(perByte)] |= static_cast<std::uint8_t>(indexed_->IndexOf[codes_[x]] << shift);
      }
    } else {
      for (std::size_t x = 0; x < codes_.size(); ++x) {
        const bool opaque = SheetCodeOpaque(codes_[x]);
        colours_[x] = opaque ? SheetCodeColour(codes_[x], palette_) : 0;
        alpha_[x] = opaque ? 255 : 0;
      }
    }
    row_ = y;
  }

  // Borrowed, like palette_ and indexed_: the caller keeps them alive as long as this object.
  const TSheet& sheet_;
  TSheetView view_;
  const TPalette& palette_;
  const TSheetColours* indexed_;
  int width_;
  std::vector<std::uint8_t> codes_;
  std::vector<RgbValue> colours_;
  std::vector<std::uint8_t> alpha_;
  std::vector<std::uint8_t> packed_;
  // No row of a picture has this number, so the first one asked for is rendered.
  int row_ = -1;
};

bool CreateSheetPicture(TPNGPicture& picture, int width, int height, const TSheetColours* indexed) {
  if (indexed == nullptr) {
    if (!picture.CreateImage(ctTrueColourAlpha, 16, width, height, TImageMemory::Lent)) return false;
  } else {
    if (!picture.CreateImage(ctIndexed, indexed->BitDepth(), width, height, TImageMemory::Lent)) return false;
    picture.HeaderChunk()->SetPaletteEntries(TColourPalette(indexed->Entries));
    picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount = static_cast<std::int32_t>(indexed->Entries.size());
    if (indexed->HasTransparent) {
      // One table byte is enough because SheetColours puts the transparent colour at entry 0.
      TChunktRNS* transparency = picture.Chunks.AddChunk<TChunktRNS>();
      transparency->TransparencyTable[0] = 0;
      transparency->SetDataSize(1);  // entries past the table are opaque
    }
  }
  picture.DeflateLevel = 9;
  picture.FilterSet = 0;
  return true;
}

}  // namespace

std::string SheetFileName(std::uint8_t level, TSheetKind kind) {
  const char* name = kind == TSheetKind::Tiles ? "Tiles" : kind == TSheetKind::BlocksA ? "BlocksA" : "BlocksB";
  return LevelFileName(level, std::string("_") + name + ".png");
}

std::vector<TSheetKind> SheetKinds(const TSheetChoice& choice) {
  std::vector<TSheetKind> kinds;
  if (choice.Tiles) kinds.push_back(TSheetKind::Tiles);
  if (choice.Blocks) {
    kinds.push_back(TSheetKind::BlocksA);
    kinds.push_back(TSheetKind::BlocksB);
  }
  return kinds;
}

TSheet DrawLevelSheet(const TLevelData& level, TSheetKind kind, bool grid) {
  if (kind == TSheetKind::Tiles) return DrawTileSheet(level.Patterns);
  TSheet sheet = DrawBlockSheet(level.Layout, level.Patterns, kind == TSheetKind::BlocksA ? TPlane::A : TPlane::B);
  // The numbers go into the sheet itself, before its colours are gathered, so an indexed picture
  // has entries for them.
  if (grid) LabelCells(sheet);
  return sheet;
}

TResult<TSavedPicture> SaveLevelSheet(const TLevelData& level, std::uint8_t levelNumber, TSheetKind kind,
                                      const TSheetChoice& choice, const TOutputPlace& place, const TPictureJob& job) {
  const std::string fileName = SheetFileName(levelNumber, kind);
  // The grid marks blocks; a tile is too small to carry a number.
  const TSheetView view{choice.View.Scale, choice.View.Grid && kind != TSheetKind::Tiles};
  // The drawn sheet and the palette are temporaries bound to references; they live until this
  // whole call has returned, which covers the encoding.
  return SaveSheetFile(DrawLevelSheet(level, kind, view.Grid), view, ConvertPalette(level.Palette), place, fileName,
                       job);
}

TResult<TSavedPicture> SaveSheetFile(const TSheet& sheet, TSheetView view, const TPalette& palette,
                                     const TOutputPlace& place, const std::string& fileName, const TPictureJob& job) {
  std::optional<TSheetColours> colours;
  if (job.Format == TMapFormat::Indexed) colours = SheetColours(sheet, view, palette);

  TPNGPicture picture;
  if (!CreateSheetPicture(picture, ViewWidth(sheet, view), ViewHeight(sheet, view), colours ? &*colours : nullptr)) {
    return Failure(CannotWrite(place.Directory + fileName, "the picture cannot be made"));
  }
  picture.CompressionThreads = job.CompressionThreads;
  TSheetRows rows(sheet, view, palette, colours ? &*colours : nullptr);
  picture.RowSource = &rows;
  TResult<TSavedPicture> saved = SavePicture(picture, place, fileName);
  // Being declared later, `rows` is destroyed before `picture`, so the pointer is cleared rather
  // than left dangling.
  picture.RowSource = nullptr;
  return saved;
}

TResult<int> ParseSheetScale(const std::string& text) {
  // One character is the whole format: "3" gives 3, while "", "03" and "9" fail. The upper bound
  // works as a digit because kMaxSheetScale is below 10.
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + kMaxSheetScale) return text[0] - '0';
  return Failure("the scale " + Quoted(text) + " is not a whole number from 1 to " + std::to_string(kMaxSheetScale));
}

}  // namespace zarquex
