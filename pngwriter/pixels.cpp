// Pixel access by colour type. A single pixel finds the header (entry 0),
// checks the position against its memory and touches one to three bytes; a
// run does the finding and checking once per row, which is how the map
// picture's 8.4 million pixels go in.
#include "pngwriter/picture.h"

#include <algorithm>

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

void WriteIndexedPixel(const TChunkIHDR& header, std::uint8_t* row, std::int32_t x, RgbValue colour) {
  const int bits = header.MemoryLayout().BitsPerPixel;
  const TColourPalette* palette = header.Palette();
  const unsigned index = palette != nullptr ? static_cast<unsigned>(palette->NearestIndex(colour)) : 0;
  const TFieldPosition at = FieldPosition(x, bits);
  const unsigned mask = (1u << bits) - 1;
  std::uint8_t& byte = row[at.Byte];
  byte = static_cast<std::uint8_t>((byte & ~(mask << at.Shift)) | ((index & mask) << at.Shift));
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

RgbValue TPNGPicture::ReadPixel(std::int32_t x, std::int32_t y) const {
  TChunkIHDR* header = HeaderChunk();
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
  TChunkIHDR* header = HeaderChunk();
  if (header == nullptr) return;
  const TImageMemoryLayout& memory = header->MemoryLayout();
  if (x < 0 || x >= memory.Width || y < 0 || y >= memory.Height) return;
  StorePixels(*header, x, y, {&colour, 1});
}

void TPNGPicture::WritePixelRun(std::int32_t x, std::int32_t y, std::span<const RgbValue> colours) {
  TChunkIHDR* header = HeaderChunk();
  if (header == nullptr) return;
  const TImageMemoryLayout& memory = header->MemoryLayout();
  if (y < 0 || y >= memory.Height) return;
  // Clip the run to the row; 64-bit so that no x + size can overflow.
  const std::int64_t first = std::max<std::int64_t>(x, 0);
  const std::int64_t end = std::min<std::int64_t>(std::int64_t{x} + static_cast<std::int64_t>(colours.size()), memory.Width);
  if (first >= end) return;
  colours = colours.subspan(static_cast<std::size_t>(first - x), static_cast<std::size_t>(end - first));
  StorePixels(*header, static_cast<std::int32_t>(first), y, colours);
}

}  // namespace zarquex
