// The header chunk: the PNG header record and, beside it, the memory the
// picture lives in until it is written.
//
// Pixel memory: RowStride * Height bytes, rows bottom-up (picture row Y at
// (Height - 1 - Y) * RowStride), each row padded to a multiple of 4 bytes.
// True colour keeps blue, green, red per pixel; grey and palette memories
// keep one index per pixel, 1, 4 or 8 bits wide, packed from the high bits
// of each byte (16-bit grey keeps the high byte of the sample).
// Alpha memory (colour types 4 and 6): Width * Height bytes, rows top-down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/zeroed_memory.h"
#include "pngwriter/chunk.h"
#include "pngwriter/palette.h"

namespace zarquex {

// The fields of the PNG header, in file order (Width and Height in host order).
struct THeaderRecord {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t BitDepth = 0;
  std::uint8_t ColorType = 0;
  std::uint8_t CompressionMethod = 0;
  std::uint8_t FilterMethod = 0;
  std::uint8_t InterlaceMethod = 0;
};

// A colour-table entry as a device-independent bitmap keeps it.
struct TRgbQuad {
  std::uint8_t Blue = 0;
  std::uint8_t Green = 0;
  std::uint8_t Red = 0;
  std::uint8_t Reserved = 0;
};

// Where a picture's rows live: in memory the header chunk keeps, or lent by
// the picture's row source a few at a time while it is written (see
// TRowSource::LentRow), for a picture drawn as it is written that need
// never be whole in memory.
enum class TImageMemory : std::uint8_t { Kept, Lent };

// What the current memory was made for: the header record at the time of
// AllocateImageMemory and what follows from it. Pixel access and the image
// data go by this, so a record changed later cannot make them leave the memory.
struct TImageMemoryLayout {
  std::int32_t Width = 0;  // 0 by 0 when there is no memory
  std::int32_t Height = 0;
  std::int32_t RowStride = 0;
  std::uint8_t ColorType = 0;
  std::uint8_t BitDepth = 0;  // a bit depth of 2 is held as 4
  std::uint8_t BitsPerPixel = 0;
  bool UsesPalette = false;
  bool HasAlpha = false;
  bool Lent = false;  // no memory: the rows are lent while the picture is written
};

// Bits per pixel of the memory for a colour type and bit depth.
std::uint8_t MemoryBitsPerPixel(std::uint8_t colorType, std::uint8_t bitDepth);

class TChunkIHDR final : public TChunk {
 public:
  static constexpr char kType[5] = "IHDR";
  static const TChunkClass kClass;

  explicit TChunkIHDR(TPNGPicture* owner) : TChunk(kClass, owner) {}

  THeaderRecord HeaderRecord;
  // 256 entries; the first ColoursUsed are the palette's, the rest zero.
  std::array<TRgbQuad, 256> ColourTable{};
  std::int32_t ColoursUsed = 0;

  // Fresh zeroed memory for the current header record; what was there is lost.
  // Sizes of 0 or below give no memory. False, and no memory, when a row
  // would not fit the memory's 32-bit row stride; std::bad_alloc when the
  // memory cannot be had. With TImageMemory::Lent the layout is that of the
  // record but no memory is made: pixel access then finds none.
  bool AllocateImageMemory(TImageMemory memory = TImageMemory::Kept);
  void ReleaseImageMemory();

  const TImageMemoryLayout& MemoryLayout() const { return layout_; }
  std::int32_t RowStride() const { return layout_.RowStride; }
  std::uint8_t MemoryBitsPerPixel() const { return layout_.BitsPerPixel; }
  bool UsesPalette() const { return layout_.UsesPalette; }

  std::uint8_t* PixelMemory() { return pixels_.empty() ? nullptr : pixels_.data(); }
  const std::uint8_t* PixelMemory() const { return pixels_.empty() ? nullptr : pixels_.data(); }
  std::uint8_t* AlphaMemory() { return alpha_.empty() ? nullptr : alpha_.data(); }
  const std::uint8_t* AlphaMemory() const { return alpha_.empty() ? nullptr : alpha_.data(); }

  // Row Y of the pixel memory (0 is the top row), unchecked; null without memory.
  std::uint8_t* RowPointer(std::int32_t y) {
    if (pixels_.empty()) return nullptr;
    return pixels_.data() + static_cast<std::size_t>(layout_.Height - 1 - y) * layout_.RowStride;
  }
  // Row Y of the alpha memory, unchecked; null without alpha memory.
  std::uint8_t* AlphaRowPointer(std::int32_t y) {
    return layout_.HasAlpha && !alpha_.empty() ? alpha_.data() + static_cast<std::size_t>(y) * layout_.Width
                                               : nullptr;
  }

  // The palette of a palette-based memory; null otherwise.
  const TColourPalette* Palette() const { return palette_ ? &*palette_ : nullptr; }

  // Gives a palette-based memory these colours instead of the ones it was
  // made with, the colour table with them; no more than its indices can
  // reach (2^bits). Nothing for a memory without a palette.
  void SetPaletteEntries(const TColourPalette& palette);

  // A grey ramp for the bit depth (16 counts as 8), through the owning
  // picture's InputTable.
  TColourPalette MakeGreyPalette(std::uint8_t bitDepth) const;
  // ColourTable and ColoursUsed from the palette's entries.
  void FillColourTable(const TColourPalette& palette);
  // Makes `target` equal to `source` unless `source` is empty.
  static void CopyPaletteEntries(const TColourPalette& source, TColourPalette& target);

  // From another header chunk: record, memory, colour table and palette.
  // A chunk of any other class changes nothing.
  void CopyFrom(const TChunk& other) override;
  // The 13 header bytes; the interlace byte is the owning picture's
  // InterlaceMode. A bit depth of 2 in the record becomes 4 for good.
  bool WriteChunk(TStream& destination) override;

 private:
  TImageMemoryLayout layout_;
  TZeroedBytes pixels_;  // zero until drawn, without a pass that writes the zeros
  TZeroedBytes alpha_;
  std::optional<TColourPalette> palette_;
};

}  // namespace zarquex
