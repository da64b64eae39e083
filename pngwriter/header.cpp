/*
 * Makes and frees the memory a picture is drawn in, keeps the palette and colour table in step
 * with it, and writes the header bytes. AllocateImageMemory reads HeaderRecord and notes in
 * layout_ what the memory was made for. Palette changes go by that note, so an edit to the record
 * reaches the memory only at the next allocation. Writing reads the record itself, apart from the
 * interlace byte, which an owner supplies.
 */
#include "pngwriter/header.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/byteorder.h"
#include "platform/faults.h"
#include "pngwriter/picture.h"

namespace zarquex {

const TChunkClass TChunkIHDR::kClass{TChunkIHDR::kType, &TChunk::kClass, &CreateChunkOf<TChunkIHDR>};

namespace {

// Memories that keep one index (or grey level) per pixel rather than three colour bytes.
bool IsIndexedColorType(std::uint8_t colorType) {
  return colorType == ctGreyscale || colorType == ctIndexed || colorType == ctGreyscaleAlpha;
}

}  // namespace

std::uint8_t MemoryBitsPerPixel(std::uint8_t colorType, std::uint8_t bitDepth) {
  // Samples of 16 bits are kept as one byte, so true colour takes three bytes a pixel at either
  // depth.
  if (!IsIndexedColorType(colorType)) return 24;
  switch (bitDepth) {
    case 1:
      return 1;
    case 2:
    case 4:
      return 4;
    default:
      return 8;
  }
}

void TChunkIHDR::ReleaseImageMemory() {
  // Swapping with empty vectors hands the memory back, not just the size.
  TZeroedBytes().swap(pixels_);
  TZeroedBytes().swap(alpha_);
  palette_.reset();
  layout_ = {};
}

bool TChunkIHDR::AllocateImageMemory(TImageMemory memory) {
  ColourTable = {};
  ColoursUsed = 0;
  // Freeing first keeps old and new memory from existing together, and leaves an empty layout
  // behind if a later step fails.
  ReleaseImageMemory();

  const THeaderRecord& record = HeaderRecord;
  TImageMemoryLayout layout;
  layout.ColorType = record.ColorType;
  layout.BitDepth = record.BitDepth == 2 ? std::uint8_t{4} : record.BitDepth;
  layout.BitsPerPixel = zarquex::MemoryBitsPerPixel(record.ColorType, record.BitDepth);
  layout.UsesPalette = IsIndexedColorType(record.ColorType);
  layout.HasAlpha = HasAlphaChannel(record.ColorType);
  if (record.Width > 0 && record.Height > 0) {
    // Rounds the row's bits up to whole 32-bit words: 5 true colour pixels are 120 bits, (120 +
    // 31) / 32 = 4 words, 16 bytes. The sum is 64-bit because 24 times a large width overflows 32
    // bits.
    const std::int64_t stride = (std::int64_t{layout.BitsPerPixel} * record.Width + 31) / 32 * 4;
    if (stride > std::numeric_limits<std::int32_t>::max()) return false;
    layout.Width = record.Width;
    layout.Height = record.Height;
    layout.RowStride = static_cast<std::int32_t>(stride);
  }

  layout.Lent = memory == TImageMemory::Lent && layout.Width > 0;
  const auto width = static_cast<std::size_t>(layout.Width);
  // A lent picture counts as zero rows here, so both buffers come out empty while the layout keeps
  // the real height.
  const auto height = layout.Lent ? std::size_t{0} : static_cast<std::size_t>(layout.Height);
  if (height > 0) FailAllocationIfInjected(TFault::PictureMemory);
  if (layout.HasAlpha) alpha_ = TZeroedBytes(width * height);

  if (layout.UsesPalette) {
    TColourPalette palette = record.ColorType == ctIndexed ? HalftonePalette() : MakeGreyPalette(record.BitDepth);
    palette.Resize(1 << layout.BitsPerPixel);
    FillColourTable(palette);
    palette_ = std::move(palette);
  }

  pixels_ = TZeroedBytes(static_cast<std::size_t>(layout.RowStride) * height);
  layout_ = layout;
  return true;
}

TColourPalette TChunkIHDR::MakeGreyPalette(std::uint8_t bitDepth) const {
  const int bits = bitDepth == 16 ? 8 : bitDepth;
  if (Owner() != nullptr) return GreyRamp(bits, Owner()->InputTable);
  return GreyRamp(bits, IdentityTable());
}

void TChunkIHDR::FillColourTable(const TColourPalette& palette) {
  ColourTable = {};
  ColoursUsed = std::min(palette.Count(), TColourPalette::kMaxEntries);
  for (std::int32_t i = 0; i < ColoursUsed; ++i) {
    const RgbValue colour = palette.EntryAt(i);
    ColourTable[static_cast<std::size_t>(i)] = TRgbQuad{BlueOf(colour), GreenOf(colour), RedOf(colour), 0};
  }
}

void TChunkIHDR::SetPaletteEntries(const TColourPalette& palette) {
  if (!palette_) return;
  CopyPaletteEntries(palette, *palette_);
  // A 4-bit memory keeps at most 16 entries; a shorter palette stays short.
  palette_->Resize(std::min(palette_->Count(), std::int32_t{1} << layout_.BitsPerPixel));
  FillColourTable(*palette_);
}

void TChunkIHDR::CopyPaletteEntries(const TColourPalette& source, TColourPalette& target) {
  if (source.Count() >= 1) target = source;
}

void TChunkIHDR::CopyFrom(const TChunk& other) {
  const TChunkIHDR* source = ChunkCast<TChunkIHDR>(&other);
  // Copying onto itself must stop here, since the allocation below would wipe the pixels before
  // they were copied.
  if (source == nullptr || source == this) return;
  HeaderRecord = source->HeaderRecord;
  AllocateImageMemory();
  // The source's memory may have been made for another record than the one
  // it holds now; copy no more than both have.
  std::copy_n(source->pixels_.begin(), std::min(pixels_.size(), source->pixels_.size()), pixels_.begin());
  std::copy_n(source->alpha_.begin(), std::min(alpha_.size(), source->alpha_.size()), alpha_.begin());
  ColourTable = source->ColourTable;
  ColoursUsed = source->ColoursUsed;
  if (palette_ && source->palette_) CopyPaletteEntries(*source->palette_, *palette_);
}

bool TChunkIHDR::WriteChunk(TStream& destination) {
  // Memory made at depth 2 is held and encoded at 4 bits, so the header has to announce 4 as well.
  if (HeaderRecord.BitDepth == 2) HeaderRecord.BitDepth = 4;
  SetDataSize(13);
  std::uint8_t* data = Data().data();
  StoreBE32(data, static_cast<std::uint32_t>(HeaderRecord.Width));
  StoreBE32(data + 4, static_cast<std::uint32_t>(HeaderRecord.Height));
  data[8] = HeaderRecord.BitDepth;
  data[9] = HeaderRecord.ColorType;
  data[10] = HeaderRecord.CompressionMethod;
  data[11] = HeaderRecord.FilterMethod;
  // The image data takes its interlacing from the same owner field, which keeps header and
  // scanlines in agreement.
  data[12] = Owner() != nullptr ? Owner()->InterlaceMode : HeaderRecord.InterlaceMethod;
  return WriteFrame(destination);
}

}  // namespace zarquex
