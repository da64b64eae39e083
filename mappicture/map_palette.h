// The colours of one map as a PNG palette. Every pixel of a map has one of
// the level's 64 colours, so a palette picture holds the same image in a
// fraction of the 16-bit picture's bytes; it needs to know, before its first
// row is stored, which colours the map uses.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.h"
#include "render/vdp.h"

namespace zarquex {

class TMapPalette {
 public:
  // The colours a map can show: black, and the level's. With
  // `alphaInColours` the map's colours carry their alpha in bits 24-31 (as
  // the console's layers draw them): transparent (0), and the level's
  // colours opaque, an opaque black among them.
  explicit TMapPalette(const TPalette& levelPalette, bool alphaInColours = false);

  // Notes the colours of drawn pixels (any run of them, a strip or a row).
  // Once every pixel of the map is noted, AssignIndices makes the palette.
  void Note(std::span<const RgbValue> colours);

  // Gives every noted colour its entry: the transparent one (black) at 0
  // when it was noted, then the others in the order of the level palette.
  void AssignIndices();

  // The entries, in index order, as the map's colours are (with their
  // alpha bits, when they carry them).
  std::span<const RgbValue> Colours() const { return entries_; }
  // Entry 0 is the transparent black.
  bool HasBlack() const { return !entries_.empty() && entries_.front() == 0; }
  // The smallest PNG palette depth that holds every index: 1, 4 or 8.
  int BitDepth() const;

  // Each colour's entry: indices[i] for colours[i] (spans of equal length;
  // the shorter counts). Colours that were never noted give 0.
  void ToIndices(std::span<const RgbValue> colours, std::span<std::uint8_t> indices) const;

 private:
  static constexpr std::uint8_t kNoCandidate = 0xFF;

  // The candidate of a colour: black or a level colour. A colour that is
  // neither counts as black; drawing never makes one.
  std::size_t CandidateOf(RgbValue colour) const;

  std::vector<RgbValue> candidates_;  // distinct, black first
  std::vector<bool> noted_;           // by candidate
  std::vector<std::uint8_t> index_;   // by candidate: its entry
  std::vector<RgbValue> entries_;
  // Candidates by their colour's three high bits of each component and
  // whether it is opaque: the level's colours are 9-bit hardware colours,
  // so one look finds them.
  std::array<std::uint8_t, 1024> byKey_{};
};

}  // namespace zarquex
