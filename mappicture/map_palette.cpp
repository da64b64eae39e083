#include "mappicture/map_palette.h"

#include <algorithm>

#include "render/layers.h"

namespace zarquex {

namespace {

// Components of colours made from the ROM are multiples of 32: their top
// three bits tell them apart, and bit 24 an opaque colour that carries its
// alpha from the transparent one.
std::size_t ColourKey(RgbValue colour) {
  return ((colour >> 5) & 0x007u) | ((colour >> 10) & 0x038u) | ((colour >> 15) & 0x1C0u) | ((colour >> 15) & 0x200u);
}

}  // namespace

TMapPalette::TMapPalette(const TPalette& levelPalette, bool alphaInColours) {
  candidates_.push_back(0);
  for (RgbValue colour : levelPalette) {
    if (alphaInColours) colour |= kOpaque;
    if (std::find(candidates_.begin(), candidates_.end(), colour) == candidates_.end()) candidates_.push_back(colour);
  }
  noted_.assign(candidates_.size(), false);
  index_.assign(candidates_.size(), 0);
  byKey_.fill(kNoCandidate);
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    std::uint8_t& slot = byKey_[ColourKey(candidates_[c])];
    if (slot == kNoCandidate) slot = static_cast<std::uint8_t>(c);
  }
}

std::size_t TMapPalette::CandidateOf(RgbValue colour) const {
  const std::uint8_t slot = byKey_[ColourKey(colour)];
  if (slot != kNoCandidate && candidates_[slot] == colour) return slot;
  // Colours that are not the hardware's may share a key.
  const auto at = std::find(candidates_.begin(), candidates_.end(), colour);
  return at == candidates_.end() ? 0 : static_cast<std::size_t>(at - candidates_.begin());
}

void TMapPalette::Note(std::span<const RgbValue> colours) {
  // Maps come in runs of one colour; each run is looked up once. The first
  // look is forced by a value no drawn colour has (every bit set).
  RgbValue last = ~RgbValue{0};
  for (const RgbValue colour : colours) {
    if (colour == last) continue;
    noted_[CandidateOf(colour)] = true;
    last = colour;
  }
}

void TMapPalette::AssignIndices() {
  entries_.clear();
  // Black, when used, is candidate 0 and so entry 0: a tRNS of one byte
  // then makes it transparent and leaves every other entry opaque.
  for (std::size_t c = 0; c < candidates_.size(); ++c) {
    if (!noted_[c]) continue;
    index_[c] = static_cast<std::uint8_t>(entries_.size());
    entries_.push_back(candidates_[c]);
  }
}

int TMapPalette::BitDepth() const {
  if (entries_.size() <= 2) return 1;
  return entries_.size() <= 16 ? 4 : 8;
}

void TMapPalette::ToIndices(std::span<const RgbValue> colours, std::span<std::uint8_t> indices) const {
  const std::size_t count = std::min(colours.size(), indices.size());
  RgbValue last = ~RgbValue{0};
  std::uint8_t lastIndex = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const RgbValue colour = colours[i];
    if (colour != last) {
      last = colour;
      const std::size_t c = CandidateOf(colour);
      lastIndex = noted_[c] ? index_[c] : 0;
    }
    indices[i] = lastIndex;
  }
}

}  // namespace zarquex
