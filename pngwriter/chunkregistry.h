// The chunk classes this encoder knows, in registration order: the ten
// standard classes first (IEND, IHDR, IDAT, PLTE, gAMA, tRNS, pHYs, tIME,
// tEXt, zTXt), then any added with AddKnownChunkClass.
//
// The registry is the unit's one piece of module-wide state. It is filled on
// first use; add classes before chunks are written from other threads.
#pragma once

#include <span>
#include <string_view>

#include "pngwriter/chunk.h"

namespace zarquex {

std::span<const TChunkClass* const> KnownChunkClasses();
void AddKnownChunkClass(const TChunkClass& chunkClass);
// The first known class of that PNG type; null when none is.
const TChunkClass* FindKnownChunkClass(std::string_view typeName);

}  // namespace zarquex
