#include "mappicture/map_picture.h"

#include <algorithm>
#include <span>
#include <vector>

#include "pngwriter/pngwriter.h"

namespace zarquex {

namespace {

void SetMapEncoding(TPNGPicture& picture, std::uint8_t deflateLevel, TDeflateEngine engine) {
  picture.DeflateLevel = deflateLevel;
  picture.DeflateEngine = engine;
  picture.FilterSet = 0;
  picture.CompressionThreads = 0;  // every usable processor; the bytes do not depend on it
}

}  // namespace

bool CreateMapPicture(TPNGPicture& picture, TImageMemory memory, TDeflateEngine engine) {
  if (!picture.CreateImage(ctTrueColourAlpha, 16, kMapWidth, kMapHeight, memory)) return false;
  SetMapEncoding(picture, 9, engine);
  return true;
}

bool CreateIndexedMapPicture(TPNGPicture& picture, const TMapPalette& colours, TImageMemory memory,
                             TDeflateEngine engine) {
  if (!CreateIndexedPicture(picture, colours, kMapWidth, kMapHeight, memory)) return false;
  picture.DeflateEngine = engine;
  return true;
}

bool CreateIndexedPicture(TPNGPicture& picture, const TMapPalette& colours, std::int32_t width, std::int32_t height,
                          TImageMemory memory) {
  if (!picture.CreateImage(ctIndexed, colours.BitDepth(), width, height, memory)) return false;
  // On one-byte indices level 9 searches four times as long as level 8 for
  // files about 4 % smaller: half the job's time for a few kilobytes.
  SetMapEncoding(picture, 8, TDeflateEngine::Zlib);
  const std::span<const RgbValue> entries = colours.Colours();
  std::vector<RgbValue> plte(entries.size());
  // Without the alpha that the console's colours carry: tRNS has it.
  std::transform(entries.begin(), entries.end(), plte.begin(), [](RgbValue c) { return c & ~kOpaque; });
  picture.HeaderChunk()->SetPaletteEntries(TColourPalette(std::move(plte)));
  picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount = static_cast<std::int32_t>(entries.size());
  if (colours.HasBlack()) {
    TChunktRNS* transparency = picture.Chunks.AddChunk<TChunktRNS>();
    transparency->TransparencyTable[0] = 0;
    transparency->SetDataSize(1);  // entries past the table are opaque
  }
  return true;
}

}  // namespace zarquex
