#include "pngwriter/chunklist.h"

#include "pngwriter/ancillary.h"
#include "pngwriter/header.h"
#include "pngwriter/idat.h"
#include "pngwriter/picture.h"

namespace zarquex {

TChunk* TPNGChunkList::FindChunk(const TChunkClass& chunkClass) const {
  for (TChunk* chunk : Items()) {
    if (chunk != nullptr && chunk->IsA(chunkClass)) return chunk;
  }
  return nullptr;
}

std::int32_t TPNGChunkList::PositionFor(const TChunkClass& chunkClass) const {
  // Classes are compared for identity: a class derived from one of these
  // falls under "every other class". Without a header chunk, "just after
  // it" is the front of the list.
  const TChunk* header = FindChunk(TChunkIHDR::kClass);
  const std::int32_t afterHeader = (header != nullptr ? IndexOf(header) : -1) + 1;
  if (&chunkClass == &TChunkIHDR::kClass) return 0;
  if (&chunkClass == &TChunkIEND::kClass) return Count();
  if (&chunkClass == &TChunkgAMA::kClass || &chunkClass == &TChunkpHYs::kClass ||
      &chunkClass == &TChunkPLTE::kClass) {
    return afterHeader;
  }
  if (&chunkClass == &TChunktRNS::kClass) {
    if (const TChunk* palette = FindChunk(TChunkPLTE::kClass)) return IndexOf(palette) + 1;
    if (const TChunk* data = FindChunk(TChunkIDAT::kClass)) return IndexOf(data);
    return afterHeader;
  }
  const TChunk* end = FindChunk(TChunkIEND::kClass);
  return end != nullptr ? IndexOf(end) : Count();
}

TChunk* TPNGChunkList::AddChunk(const TChunkClass& chunkClass) {
  if (chunkClass.Create == nullptr) return nullptr;
  const std::int32_t position = PositionFor(chunkClass);
  TChunk* chunk = owner_.AdoptChunk(chunkClass.Create(&owner_));
  InsertAt(chunk, position);
  return chunk;
}

}  // namespace zarquex
