/*
 * Keeps one list of chunk class descriptions, searched in order by PNG type. It stores addresses
 * only, so an added class must outlive its use here.
 */
#include "pngwriter/chunkregistry.h"

#include <vector>

#include "pngwriter/ancillary.h"
#include "pngwriter/header.h"
#include "pngwriter/idat.h"
#include "pngwriter/textchunks.h"

namespace zarquex {

namespace {

std::vector<const TChunkClass*>& Registry() {
  static std::vector<const TChunkClass*> classes = {
      &TChunkIEND::kClass, &TChunkIHDR::kClass, &TChunkIDAT::kClass, &TChunkPLTE::kClass, &TChunkgAMA::kClass,
      &TChunktRNS::kClass, &TChunkpHYs::kClass, &TChunktIME::kClass, &TChunktEXt::kClass, &TChunkzTXt::kClass,
  };
  return classes;
}

}  // namespace

// The span views the live vector; adding a class may reallocate it and leave the span dangling.
std::span<const TChunkClass* const> KnownChunkClasses() { return Registry(); }

// Duplicates are not rejected: the lookup returns the earlier entry, so a standard class cannot be
// replaced this way.
void AddKnownChunkClass(const TChunkClass& chunkClass) { Registry().push_back(&chunkClass); }

const TChunkClass* FindKnownChunkClass(std::string_view typeName) {
  for (const TChunkClass* chunkClass : Registry()) {
    if (chunkClass->TypeName == typeName) return chunkClass;
  }
  return nullptr;
}

}  // namespace zarquex
