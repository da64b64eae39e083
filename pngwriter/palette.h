// The palette of a palette-based pixel memory: up to 256 colours that answer
// which of them is nearest to a given colour.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.h"

namespace zarquex {

class TColourPalette {
 public:
  static constexpr std::int32_t kMaxEntries = 256;

  TColourPalette() = default;
  explicit TColourPalette(std::vector<RgbValue> entries);

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  std::span<const RgbValue> Entries() const { return entries_; }
  RgbValue EntryAt(std::int32_t index) const { return entries_[static_cast<std::size_t>(index)]; }

  // Keeps the first entries; new ones are black. At most kMaxEntries.
  void Resize(std::int32_t count);

  // The entry with the least squared distance in red, green and blue; the
  // lowest index among equals, so a colour of the palette finds its own
  // (first) entry. 0 for an empty palette.
  std::int32_t NearestIndex(RgbValue colour) const;

 private:
  std::vector<RgbValue> entries_;
};

// The fixed 256-colour palette a blank palette picture starts with. Cut to its
// first 2 entries it is black and white, to its first 16 the sixteen basic
// colours; then come a 6 x 6 x 6 colour cube and a ramp of 24 greys.
TColourPalette HalftonePalette();

// A ramp of 2^bits greys from black to white, each level passed through
// `levelTable` (bits 1 to 8).
TColourPalette GreyRamp(int bits, const std::array<std::uint8_t, 256>& levelTable);

}  // namespace zarquex
