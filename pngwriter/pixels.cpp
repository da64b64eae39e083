// Pixel access by colour type. A single pixel finds the header (entry 0),
// checks the position against its memory and touches one to three bytes; a
// run does the finding and checking once per row, which is how a picture
// filled from whole rows of colours should be written.
#include "pngwriter/picture.h"

#include <algorithm>
#include <optional>

namespace zarquex {

namespace {

// Where pixel X lies in a packed row of `bits`-bit fields: the byte, and
// the shift of the field in it (the leftmost pixel in the high bits).
struct TFieldPosition {
  std::size_t Byte;
  int Shift;
};

TFieldPosition FieldPosition(std::int32_t x, int bits) {
  const int perByte = 8 / bits;
  return {static_cast<std::size_t>(x / perByte), 8 - bits - (x % perByte) * bits};
}

RgbValue Grey(std::uint8_t level) { return MakeRgb(level, level, level); }

RgbValue ReadIndexedPixel(const TChunkIHDR& header, const std::uint8_t* row, std::int32_t x,
                          const std::array<std::uint8_t, 256>& inputTable) {
  const int bits = header.MemoryLayout().BitsPerPixel;
  const TFieldPosition at = FieldPosition(x, bits);
  const unsigned v = (row[at.Byte] >> at.Shift) & ((1u << bits) - 1);
  if (header.MemoryLayout().ColorType == ctIndexed) {
    const TRgbQuad& entry = header.ColourTable[v];
    return MakeRgb(inputTable[entry.Red], inputTable[entry.Green], inputTable[entry.Blue]);
  }
  // Grey indexes widen to levels by bit replication: 1 -> 255, 4-bit x 17.
  const unsigned level = bits == 1 ? v * 255 : (v * ((1u << bits) + 1)) & 0xFF;
  return Grey(inputTable[level]);
}

// The low `bits` bits of `index` into the field at `shift` of `byte`; the
// byte's other fields keep their values.
void StoreField(std::uint8_t& byte, int shift, int bits, unsigned index) {
  const unsigned mask = (1u << bits) - 1;
  byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | ((index & mask) << shift));
}

void WriteIndexedPixel(const TChunkIHDR& header, std::uint8_t* row, std::int32_t x, RgbValue colour) {
  const int bits = header.MemoryLayout().BitsPerPixel;
  const TColourPalette* palette = header.Palette();
  const unsigned index = palette != nullptr ? static_cast<unsigned>(palette->NearestIndex(colour)) : 0;
  const TFieldPosition at = FieldPosition(x, bits);
  StoreField(row[at.Byte], at.Shift, bits, index);
}

// Stores colours at (left + i, y), all of them inside the memory.
void StorePixels(TChunkIHDR& header, std::int32_t left, std::int32_t y, std::span<const RgbValue> colours) {
  std::uint8_t* row = header.RowPointer(y);
  switch (header.MemoryLayout().ColorType) {
    case ctGreyscale:
    case ctIndexed:
      for (std::size_t i = 0; i < colours.size(); ++i) {
        WriteIndexedPixel(header, row, left + static_cast<std::int32_t>(i), colours[i]);
      }
      return;
    case ctGreyscaleAlpha:
      for (std::size_t i = 0; i < colours.size(); ++i) row[left + static_cast<std::ptrdiff_t>(i)] = RedOf(colours[i]);
      return;
    default: {
      std::uint8_t* p = row + 3 * static_cast<std::size_t>(left);
      for (const RgbValue colour : colours) {
        p[0] = BlueOf(colour);
        p[1] = GreenOf(colour);
        p[2] = RedOf(colour);
        p += 3;
      }
      return;
    }
  }
}

}  // namespace

TChunkIHDR* TPNGPicture::MemoryHeader() const {
  TChunkIHDR* header = HeaderChunk();
  return header != nullptr && header->PixelMemory() != nullptr ? header : nullptr;
}

RgbValue TPNGPicture::ReadPixel(std::int32_t x, std::int32_t y) const {
  TChunkIHDR* header = MemoryHeader();
  if (header == nullptr) return 0;
  const TImageMemoryLayout& memory = header->MemoryLayout();
  if (x < 0 || x >= memory.Width || y < 0 || y >= memory.Height) return 0;
  const std::uint8_t* row = header->RowPointer(y);
  switch (memory.ColorType) {
    case ctGreyscale:
    case ctIndexed:
      return ReadIndexedPixel(*header, row, x, InputTable);
    case ctGreyscaleAlpha:
      return Grey(row[x]);
    default: {
      const std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
      return MakeRgb(p[2], p[1], p[0]);
    }
  }
}

void TPNGPicture::WritePixel(std::int32_t x, std::int32_t y, RgbValue colour) {
  TChunkIHDR* header = MemoryHeader();
  if (header == nullptr) return;
  const TImageMemoryLayout& memory = header->MemoryLayout();
  if (x < 0 || x >= memory.Width || y < 0 || y >= memory.Height) return;
  StorePixels(*header, x, y, {&colour, 1});
}

namespace {

// The part of a run of `count` pixels from column x that lies in row y of
// the memory: its first column and the elements of the run to skip and to
// take. Nothing when no pixel does.
struct TClippedRun {
  std::int32_t First;
  std::size_t Skip, Count;
};

std::optional<TClippedRun> ClipRun(const TImageMemoryLayout& memory, std::int32_t x, std::int32_t y,
                                   std::size_t count) {
  if (y < 0 || y >= memory.Height) return std::nullopt;
  // 64-bit so that no x + count can overflow.
  const std::int64_t first = std::max<std::int64_t>(x, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{x} + static_cast<std::int64_t>(count), memory.Width);
  if (first >= end) return std::nullopt;
  return TClippedRun{static_cast<std::int32_t>(first), static_cast<std::size_t>(first - x),
                     static_cast<std::size_t>(end - first)};
}

}  // namespace

void TPNGPicture::WritePixelRun(std::int32_t x, std::int32_t y, std::span<const RgbValue> colours) {
  TChunkIHDR* header = MemoryHeader();
  if (header == nullptr) return;
  const auto run = ClipRun(header->MemoryLayout(), x, y, colours.size());
  if (run) StorePixels(*header, run->First, y, colours.subspan(run->Skip, run->Count));
}

void TPNGPicture::WriteIndexRun(std::int32_t x, std::int32_t y, std::span<const std::uint8_t> indices) {
  TChunkIHDR* header = MemoryHeader();
  if (header == nullptr || !header->UsesPalette() || header->MemoryLayout().ColorType == 4) return;
  const auto run = ClipRun(header->MemoryLayout(), x, y, indices.size());
  if (!run) return;
  indices = indices.subspan(run->Skip, run->Count);
  std::uint8_t* row = header->RowPointer(y);
  const int bits = header->MemoryBitsPerPixel();
  if (bits == 8) {
    std::copy(indices.begin(), indices.end(), row + run->First);
    return;
  }
  // Field by field along the row, from the high bits of each byte down.
  TFieldPosition at = FieldPosition(run->First, bits);
  for (const std::uint8_t index : indices) {
    StoreField(row[at.Byte], at.Shift, bits, index);
    at.Shift -= bits;
    if (at.Shift < 0) {
      at.Shift = 8 - bits;
      ++at.Byte;
    }
  }
}

}  // namespace zarquex
