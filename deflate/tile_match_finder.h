// The map encoder's match finder: hash tables of the positions on the
// scanline grid, and the order in which candidates are tried (see Find).
#pragma once

#include <array>
#include <bit>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "deflate/tile_deflate.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZARQUEX_TILE_DEFLATE_SSE2 1
#endif

namespace zarquex::tiledeflate {

constexpr std::ptrdiff_t kWindow = 32768;

// Bytes at `here` equal to those `distance` bytes before, up to `limit`.
inline std::size_t MatchLength(const std::uint8_t* here, std::ptrdiff_t distance, std::size_t limit) {
  const std::uint8_t* from = here - distance;
  std::size_t length = 0;
#ifdef ZARQUEX_TILE_DEFLATE_SSE2
  while (length + 16 <= limit) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + length));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + length));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
    if (equal != 0xFFFF) return length + static_cast<std::size_t>(std::countr_one(equal));
    length += 16;
  }
#else
  while (length + 8 <= limit) {
    std::uint64_t a, b;
    std::memcpy(&a, here + length, 8);
    std::memcpy(&b, from + length, 8);
    if (a != b) {
      const std::uint64_t diff = a ^ b;
      return length + static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                                            : std::countl_zero(diff)) / 8;
    }
    length += 8;
  }
#endif
  while (length < limit && here[length] == from[length]) ++length;
  return length;
}

struct TMatch {
  std::size_t Length = 0;  // 0: none
  std::ptrdiff_t Distance = 0;
};

class TMatchFinder {
 public:
  explicit TMatchFinder(const TTileLayout& layout);

  // Starts a piece: `history` the bytes just before `input` (its last 32 KiB
  // are copied, with the input's head, into a seam of at most 65 KiB), the
  // hash heads sized for the piece and cleared. The chains are not: an
  // entry is only followed from a head set in this piece.
  void Begin(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input, std::uint64_t offset);
  // The longest match found at input position `p`, in the order the
  // header of tile_deflate.h gives; positions are entered up to the grid
  // position at or after p, so calls go forward through the piece (one
  // byte back at most, as the look ahead does).
  // With `record`, every match that was the longest when found is kept, in
  // the order found (Found): the short key's candidates are tried before
  // the long key's, so that nearer, shorter matches are among them.
  TMatch Find(std::ptrdiff_t p, bool record = false);
  std::span<const TMatch> Found() const { return {foundList_.data(), found_}; }
  // A match taken: its distance is tried again at the following positions.
  void Used(std::ptrdiff_t distance) {
    if (distance != recent_[0]) recent_ = {distance, recent_[0]};
  }
  std::uint8_t ByteAt(std::ptrdiff_t p) const { return *At(p); }
  // The bytes from `position` on, with the window before them readable
  // at negative indices.
  const std::uint8_t* At(std::ptrdiff_t position) const {
    return position < seamEnd_ ? seamBase_ + position : input_ + position;
  }
  std::ptrdiff_t Size() const { return size_; }
  // The grid: the first pixel byte of each line and every GridStride bytes
  // after it within the line.
  std::ptrdiff_t GridAtOrAfter(std::ptrdiff_t position) const;
  std::ptrdiff_t GridStep() const { return unit_; }
  std::size_t TileRowBytes() const { return layout_.TileRowSteps * layout_.GridStride; }
  // Whether a grid position starts a tile row (of `TileRowSteps` steps).
  bool AtTileRow(std::ptrdiff_t position) const {
    const auto line = static_cast<std::int64_t>(layout_.LineSize);
    const std::int64_t absolute = static_cast<std::int64_t>(offset_) + position;
    const std::int64_t inLine = line < 2 ? absolute : absolute % line - 1;
    return inLine / unit_ % static_cast<std::int64_t>(layout_.TileRowSteps) == 0;
  }

 private:
  std::ptrdiff_t GridAtOrBefore(std::ptrdiff_t position) const;
  // Where the line after the one holding `position` starts; far beyond the
  // input where there are no lines.
  std::ptrdiff_t LineStartAfter(std::ptrdiff_t position) const;

  std::uint64_t UnitAt(std::ptrdiff_t position) const;
  // The long key at `position` from scratch; RollLong moves it on by a pixel.
  std::uint64_t LongKey(std::ptrdiff_t position) const;
  std::uint64_t RollLong(std::uint64_t key, std::ptrdiff_t position) const;
  std::uint32_t Slot(std::uint64_t key) const;
  // A key of `bytes` bytes (masked by `mask` past the last whole 8).
  std::uint32_t BytesSlot(const std::uint8_t* p, std::ptrdiff_t bytes, std::uint64_t mask, std::uint64_t salt) const;
  std::uint32_t ShortSlot(const std::uint8_t* p) const { return BytesSlot(p, shortBytes_, shortMask_, 0); }
  std::uint32_t UnitSlot(const std::uint8_t* p) const { return BytesSlot(p, unitBytes_, ~std::uint64_t{0}, 0x5555); }
  bool LongFits(std::ptrdiff_t position) const { return position >= -historySize_ && position <= longLast_; }
  bool ShortFits(std::ptrdiff_t position) const {
    return position >= -historySize_ && position + std::max<std::ptrdiff_t>(shortBytes_, 8) <= size_;
  }
  bool UnitFits(std::ptrdiff_t position) const {
    return unitBytes_ > 0 && position >= -historySize_ && position + std::max<std::ptrdiff_t>(unitBytes_, 8) <= size_;
  }
  // Bits of the hash heads for a piece and history of `reach` bytes.
  unsigned HeadBits(std::ptrdiff_t reach) const;
  // Enters the grid positions before `limit` (and within a window of it).
  void InsertBefore(std::ptrdiff_t limit);

  TTileLayout layout_;
  std::ptrdiff_t unit_ = 1;        // bytes of a grid step: a pixel, or a tile row of small pixels
  std::ptrdiff_t longUnits_ = 1;   // grid steps of the long key
  std::uint64_t longTopPower_ = 1;  // the roll's base to the power longUnits_ - 1
  std::ptrdiff_t shortBytes_ = 8;
  std::uint64_t shortMask_ = ~std::uint64_t{0};
  std::ptrdiff_t unitBytes_ = 0;  // 0: no table of single grid steps
  int shortDepth_ = 64;
  unsigned hashShift_ = 64;

  // Three hash tables of grid positions, each a head per key and a chain
  // through earlier positions of the same key, nearest first.
  std::vector<std::int32_t> longHead_, shortHead_, unitHead_;
  std::vector<std::int32_t> longChain_, shortChain_, unitChain_;
  std::vector<std::uint8_t> seam_;

  // The piece being compressed.
  const std::uint8_t* input_ = nullptr;
  std::ptrdiff_t size_ = 0;
  std::ptrdiff_t historySize_ = 0;
  const std::uint8_t* seamBase_ = nullptr;  // position 0 in the seam: history before it, the input's head after it
  std::ptrdiff_t seamEnd_ = 0;              // positions below it are read from the seam
  std::uint64_t offset_ = 0;
  std::ptrdiff_t longLast_ = 0;  // the last position whose long key lies within the input

  // Where entering stands: the next grid position, the start of the line
  // after it, and the rolling long key.
  std::ptrdiff_t next_ = 0, nextLine_ = 0;
  std::uint64_t longKey_ = 0;
  bool rolling_ = false;  // longKey_ is the key at next_
  std::array<std::uint64_t, 8> lastKeys_{};
  std::size_t keysInLine_ = 0;
  std::array<std::ptrdiff_t, 2> recent_{0, 0};  // the last two distances used
  static constexpr std::size_t kFoundSlots = 64;
  std::array<TMatch, kFoundSlots> foundList_{};
  std::size_t found_ = 0;
};

}  // namespace zarquex::tiledeflate
