/*
 * Sets up an indexed picture in a fixed order: the image at the depth its entry count needs, then
 * the palette, then the optional transparency. When the image cannot be made, it returns false
 * before touching any palette.
 */
#include "output/palette_picture.h"

#include <algorithm>
#include <vector>

#include "pngwriter/pngwriter.h"

namespace zarquex {

int PaletteBitDepth(std::size_t entries) {
  // Depth 2 is not used: 3 entries already take 4 bits, and 17 take 8.
  if (entries <= 2) return 1;
  return entries <= 16 ? 4 : 8;
}

bool CreatePalettePicture(TPNGPicture& picture, std::span<const RgbValue> entries, bool firstTransparent,
                          std::int32_t width, std::int32_t height, TImageMemory memory) {
  if (!picture.CreateImage(ctIndexed, PaletteBitDepth(entries.size()), width, height, memory)) return false;
  picture.FilterSet = 0;
  // The caller's entries are read-only, so the masked colours go into a copy.
  std::vector<RgbValue> plte(entries.size());
  // The colour alone: tRNS carries the transparency.
  std::transform(entries.begin(), entries.end(), plte.begin(), [](RgbValue c) { return c & 0x00FFFFFFu; });
  picture.HeaderChunk()->SetPaletteEntries(TColourPalette(std::move(plte)));
  picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount = static_cast<std::int32_t>(entries.size());
  if (firstTransparent) {
    TChunktRNS* transparency = picture.Chunks.AddChunk<TChunktRNS>();
    transparency->TransparencyTable[0] = 0;
    transparency->SetDataSize(1);  // entries past the table are opaque
  }
  return true;
}

}  // namespace zarquex
