#include "deflate/tile_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "deflate/bit_writer.h"
#include "deflate/huffman.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define ZARQUEX_TILE_DEFLATE_SSE2 1
#endif

namespace zarquex {

namespace {

constexpr std::ptrdiff_t kWindow = 32768;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kMinMatch = 3;
// Symbols of one Huffman block: smaller blocks follow the changing content
// of a map more closely, larger ones spend fewer bytes on code tables.
constexpr std::size_t kBlockSymbols = 16384;
// Candidates of one hash key tried at most: enough for the nearest full
// match on busy maps, and a bound on the work on data of another shape.
constexpr int kMaxLongChain = 16;
constexpr int kMaxShortChain = 64;
constexpr std::ptrdiff_t kShortUnits = 2;
constexpr std::int32_t kNoPosition = std::numeric_limits<std::int32_t>::min() / 2;
// Positions are entered into the chain at their index modulo this; twice
// the window, so that no entry within reach is overwritten.
constexpr std::size_t kChainSlots = 2 * kWindow;
// The small distances tried before any hash lookup.
constexpr std::array<std::ptrdiff_t, 8> kNearDistances{1, 2, 3, 4, 8, 16, 32, 64};

constexpr bool IsNearDistance(std::ptrdiff_t distance) {
  return distance <= 4 || (distance <= 64 && std::has_single_bit(static_cast<std::size_t>(distance)));
}

constexpr std::size_t kMaxUnit = 8;
constexpr std::uint64_t kUnitMix = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kRollBase = 0x100000001B3ull;
constexpr std::uint64_t kSlotMix = 0xD6E8FEB86659FD93ull;

constexpr unsigned kLitLenCodes = 286;
constexpr unsigned kDistCodes = 30;
constexpr unsigned kEndOfBlock = 256;

// RFC 1951, 3.2.5: the base and extra bits of each length and distance code.
constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase{1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                  33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which the code-length code's lengths are sent.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

struct TCodeTables {
  std::array<std::uint8_t, kMaxMatch + 1> LengthCode{};  // length -> code - 257
  std::array<std::uint8_t, 512> DistCode{};              // see DistCodeOf
  std::array<std::uint8_t, 288> FixedLitLen{};
  std::array<std::uint16_t, 288> FixedLitCode{};
  std::array<std::uint16_t, kDistCodes> FixedDistCode{};
};

TCodeTables MakeCodeTables() {
  TCodeTables t;
  for (unsigned code = 0; code < 29; ++code) {
    const unsigned end = code == 28 ? kMaxMatch + 1 : kLengthBase[code + 1];
    for (unsigned length = kLengthBase[code]; length < end; ++length) t.LengthCode[length] = static_cast<std::uint8_t>(code);
  }
  t.LengthCode[kMaxMatch] = 28;
  // Distances 1 to 256 by (distance - 1); larger ones by (distance - 1) >> 7.
  for (unsigned code = 0; code < kDistCodes; ++code) {
    const unsigned first = kDistBase[code], count = 1u << kDistExtra[code];
    for (unsigned d = first; d < first + count; ++d) {
      if (d <= 256) t.DistCode[d - 1] = static_cast<std::uint8_t>(code);
      else t.DistCode[256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(code);
    }
  }
  for (unsigned s = 0; s < 288; ++s) t.FixedLitLen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  CanonicalCodes(t.FixedLitLen, t.FixedLitCode);
  std::array<std::uint8_t, kDistCodes> fixedDist{};
  fixedDist.fill(5);
  CanonicalCodes(fixedDist, t.FixedDistCode);
  return t;
}

const TCodeTables& Tables() {
  static const TCodeTables tables = MakeCodeTables();
  return tables;
}

inline unsigned DistCodeOf(const TCodeTables& t, std::uint32_t distance) {
  return distance <= 256 ? t.DistCode[distance - 1] : t.DistCode[256 + ((distance - 1) >> 7)];
}

// One literal (Distance 0) or one match.
struct TSymbol {
  std::uint16_t LitLen;
  std::uint16_t Distance;
};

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

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

TTileLayout TileLayoutFor(std::size_t lineSize, std::size_t tileRowBytes) {
  TTileLayout layout;
  layout.LineSize = lineSize + 1;
  layout.GridStride = std::clamp<std::size_t>(tileRowBytes, 1, kMaxUnit);
  return layout;
}

struct TTileDeflater::TState {
  TTileLayout Layout;
  // Two hash tables of grid positions, each a head per key and a chain
  // through earlier positions of the same key, nearest first. The long key
  // covers almost a whole match, so that its first candidates are full
  // matches; the short one, one pixel, finds the shorter matches.
  std::vector<std::int32_t> LongHead, ShortHead;
  std::vector<std::int32_t> LongChain = std::vector<std::int32_t>(kChainSlots);
  std::vector<std::int32_t> ShortChain = std::vector<std::int32_t>(kChainSlots);
  std::vector<std::uint8_t> Seam;
  std::vector<TSymbol> Symbols;
  std::array<std::uint32_t, kLitLenCodes> LitFreq{};
  std::array<std::uint32_t, kDistCodes> DistFreq{};
  unsigned HashShift = 64;
  std::ptrdiff_t Unit = 1;       // bytes of a pixel: the grid's step
  std::ptrdiff_t LongUnits = 1;  // pixels of the long key
  std::uint64_t LongTopPower = 1;  // kRollBase^(LongUnits - 1)

  // The piece being compressed.
  const std::uint8_t* Input = nullptr;
  std::ptrdiff_t Size = 0;
  std::ptrdiff_t HistorySize = 0;
  const std::uint8_t* SeamBase = nullptr;  // position 0 in the seam: history before it, the input's head after it
  std::ptrdiff_t SeamEnd = 0;              // positions below it are read from the seam
  std::uint64_t Offset = 0;

  // The bytes from `position` on, with the window before them readable
  // at negative indices.
  const std::uint8_t* At(std::ptrdiff_t position) const {
    return position < SeamEnd ? SeamBase + position : Input + position;
  }

  // The grid: the first pixel byte of each line and every GridStride bytes
  // after it within the line.
  std::ptrdiff_t GridAtOrAfter(std::ptrdiff_t position) const;
  std::ptrdiff_t GridAtOrBefore(std::ptrdiff_t position) const;
  // Where the line after the one holding `position` starts; far beyond the
  // input where there are no lines.
  std::ptrdiff_t LineStartAfter(std::ptrdiff_t position) const {
    const auto line = static_cast<std::int64_t>(Layout.LineSize);
    if (line < 2) return std::numeric_limits<std::ptrdiff_t>::max() / 2;
    const std::int64_t absolute = static_cast<std::int64_t>(Offset) + position;
    return static_cast<std::ptrdiff_t>(absolute - absolute % line + line - static_cast<std::int64_t>(Offset));
  }

  std::uint64_t UnitAt(std::ptrdiff_t position) const {
    const std::uint8_t* p = At(position);
    std::uint64_t v = 0;
    if (Unit == 8) return Load64(p) * kUnitMix;
    std::memcpy(&v, p, static_cast<std::size_t>(Unit));
    return v * kUnitMix;
  }
  // The long key at `position` from scratch; RollLong moves it on by a pixel.
  std::uint64_t LongKey(std::ptrdiff_t position) const {
    std::uint64_t key = 0;
    for (std::ptrdiff_t u = 0; u < LongUnits; ++u) key = key * kRollBase + UnitAt(position + u * Unit);
    return key;
  }
  std::uint64_t RollLong(std::uint64_t key, std::ptrdiff_t position) const {
    return (key - UnitAt(position) * LongTopPower) * kRollBase + UnitAt(position + LongUnits * Unit);
  }
  std::uint32_t Slot(std::uint64_t key) const { return static_cast<std::uint32_t>((key * kSlotMix) >> HashShift); }
  // The short key: kShortUnits pixels, at least 4 bytes.
  std::uint32_t ShortSlot(const std::uint8_t* p) const {
    std::uint64_t key = 0;
    std::ptrdiff_t k = 0;
    for (; k + 8 <= ShortBytes; k += 8) key = (key ^ Load64(p + k)) * kUnitMix;
    if (k < ShortBytes) {
      // Only the key's own bytes: the key may end at the end of the data.
      std::uint64_t tail = 0;
      std::memcpy(&tail, p + k, static_cast<std::size_t>(ShortBytes - k));
      key = (key ^ (tail & ShortMask)) * kUnitMix;
    }
    return Slot(key);
  }
  std::uint32_t ShortSlot(std::ptrdiff_t position) const { return ShortSlot(At(position)); }
  std::ptrdiff_t ShortBytes = 8;
  std::uint64_t ShortMask = ~std::uint64_t{0};
  bool LongFits(std::ptrdiff_t position) const { return position >= -HistorySize && position <= LongLast; }
  bool ShortFits(std::ptrdiff_t position) const {
    return position >= -HistorySize && position + std::max<std::ptrdiff_t>(ShortBytes, 8) <= Size;
  }
  std::ptrdiff_t LongLast = 0;  // the last position whose long key lies within the input
  static void Enter(std::vector<std::int32_t>& head, std::vector<std::int32_t>& chain, std::uint32_t slot,
                    std::ptrdiff_t position) {
    chain[static_cast<std::size_t>(position) & (kChainSlots - 1)] = head[slot];
    head[slot] = static_cast<std::int32_t>(position);
  }

  void AddLiteral(std::uint8_t byte) {
    Symbols.push_back({byte, 0});
    ++LitFreq[byte];
  }
  void AddMatch(std::size_t length, std::ptrdiff_t distance, const TCodeTables& t) {
    Symbols.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
    ++LitFreq[257 + t.LengthCode[length]];
    ++DistFreq[DistCodeOf(t, static_cast<std::uint32_t>(distance))];
  }
  // Writes the symbols gathered for input [start, end) as one block and
  // starts a new one.
  void FlushBlock(TBitWriter& out, std::ptrdiff_t start, std::ptrdiff_t end, bool final);
  // Input that goes out stored, held back so that stored blocks in a row
  // become one run of pieces of 65,535 bytes.
  std::ptrdiff_t StoredStart = 0, StoredEnd = 0;
  void WriteStored(TBitWriter& out, bool final);
};

std::ptrdiff_t TTileDeflater::TState::GridAtOrAfter(std::ptrdiff_t position) const {
  const auto stride = static_cast<std::int64_t>(Layout.GridStride);
  const std::int64_t absolute = static_cast<std::int64_t>(Offset) + position;
  const auto line = static_cast<std::int64_t>(Layout.LineSize);
  if (line < 2) return static_cast<std::ptrdiff_t>((absolute + stride - 1) / stride * stride - static_cast<std::int64_t>(Offset));
  const std::int64_t r = absolute % line;
  const std::int64_t lineStart = absolute - r;
  std::int64_t grid = lineStart + 1;
  if (r > 1) grid += (r - 1 + stride - 1) / stride * stride;
  if (grid - lineStart >= line) grid = lineStart + line + 1;
  return static_cast<std::ptrdiff_t>(grid - static_cast<std::int64_t>(Offset));
}

std::ptrdiff_t TTileDeflater::TState::GridAtOrBefore(std::ptrdiff_t position) const {
  const auto stride = static_cast<std::int64_t>(Layout.GridStride);
  const std::int64_t absolute = static_cast<std::int64_t>(Offset) + position;
  const auto line = static_cast<std::int64_t>(Layout.LineSize);
  if (line < 2) return static_cast<std::ptrdiff_t>(absolute / stride * stride - static_cast<std::int64_t>(Offset));
  const std::int64_t r = absolute % line;
  std::int64_t grid;
  if (r == 0) {
    grid = absolute - line + 1 + (line - 2) / stride * stride;  // the last of the line before
  } else {
    grid = absolute - r + 1 + (r - 1) / stride * stride;
  }
  return static_cast<std::ptrdiff_t>(grid - static_cast<std::int64_t>(Offset));
}

void TTileDeflater::TState::FlushBlock(TBitWriter& out, std::ptrdiff_t start, std::ptrdiff_t end, bool final) {
  const TCodeTables& t = Tables();
  LitFreq[kEndOfBlock] = 1;

  std::uint64_t extraBits = 0;
  for (unsigned code = 0; code < 29; ++code) extraBits += std::uint64_t{LitFreq[257 + code]} * kLengthExtra[code];
  for (unsigned code = 0; code < kDistCodes; ++code) extraBits += std::uint64_t{DistFreq[code]} * kDistExtra[code];

  // Dynamic codes: the two code tables, then their lengths, run-length
  // coded (RFC 1951, 3.2.7) with a code of their own.
  std::array<std::uint8_t, kLitLenCodes> litLen{};
  std::array<std::uint8_t, kDistCodes> distLen{};
  LimitedCodeLengths(LitFreq, 15, litLen);
  LimitedCodeLengths(DistFreq, 15, distLen);
  unsigned hlit = kLitLenCodes, hdist = kDistCodes;
  while (hlit > 257 && litLen[hlit - 1] == 0) --hlit;
  while (hdist > 1 && distLen[hdist - 1] == 0) --hdist;
  std::array<std::uint8_t, kLitLenCodes + kDistCodes> lengths{};
  std::copy_n(litLen.begin(), hlit, lengths.begin());
  std::copy_n(distLen.begin(), hdist, lengths.begin() + hlit);
  const unsigned total = hlit + hdist;
  struct TRun {
    std::uint8_t Symbol, Extra;
  };
  std::array<TRun, kLitLenCodes + kDistCodes> runs{};
  std::size_t runCount = 0;
  std::array<std::uint32_t, 19> clFreq{};
  for (unsigned i = 0; i < total;) {
    const std::uint8_t value = lengths[i];
    unsigned repeat = 1;
    while (i + repeat < total && lengths[i + repeat] == value) ++repeat;
    i += repeat;
    if (value == 0) {
      while (repeat >= 11) {
        const unsigned n = std::min(repeat, 138u);
        runs[runCount++] = {18, static_cast<std::uint8_t>(n - 11)};
        repeat -= n;
      }
      if (repeat >= 3) {
        runs[runCount++] = {17, static_cast<std::uint8_t>(repeat - 3)};
        repeat = 0;
      }
    } else {
      runs[runCount++] = {value, 0};
      --repeat;
      while (repeat >= 3) {
        const unsigned n = std::min(repeat, 6u);
        runs[runCount++] = {16, static_cast<std::uint8_t>(n - 3)};
        repeat -= n;
      }
    }
    while (repeat-- > 0) runs[runCount++] = {value, 0};
  }
  for (std::size_t r = 0; r < runCount; ++r) ++clFreq[runs[r].Symbol];
  std::array<std::uint8_t, 19> clLen{};
  LimitedCodeLengths(clFreq, 7, clLen);
  unsigned hclen = 19;
  while (hclen > 4 && clLen[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  std::uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * hclen + extraBits;
  for (unsigned s = 0; s < 19; ++s) dynamicBits += std::uint64_t{clFreq[s]} * clLen[s];
  dynamicBits += std::uint64_t{clFreq[16]} * 2 + std::uint64_t{clFreq[17]} * 3 + std::uint64_t{clFreq[18]} * 7;
  std::uint64_t fixedBits = 3 + extraBits;
  for (unsigned s = 0; s < kLitLenCodes; ++s) {
    dynamicBits += std::uint64_t{LitFreq[s]} * litLen[s];
    fixedBits += std::uint64_t{LitFreq[s]} * t.FixedLitLen[s];
  }
  for (unsigned s = 0; s < kDistCodes; ++s) {
    dynamicBits += std::uint64_t{DistFreq[s]} * distLen[s];
    fixedBits += std::uint64_t{DistFreq[s]} * 5;
  }
  // Stored: pieces of at most 65,535 bytes, each a 3-bit header, padding to
  // a byte, its length and the length's complement, and the bytes.
  const auto bytes = static_cast<std::uint64_t>(end - start);
  const std::uint64_t pieces = std::max<std::uint64_t>(1, (bytes + 65534) / 65535);
  const std::uint64_t firstPad = (8 - (out.BitPhase() + 3) % 8) % 8;
  const std::uint64_t storedBits = firstPad + (pieces - 1) * 5 + pieces * (3 + 32) + 8 * bytes;

  const std::uint32_t finalBit = final ? 1 : 0;
  if (storedBits <= fixedBits && storedBits <= dynamicBits) {
    if (StoredEnd != start) StoredStart = start;
    StoredEnd = end;
    if (final) WriteStored(out, true);
  } else {
    WriteStored(out, false);
    const bool fixed = fixedBits <= dynamicBits;
    out.Reserve((fixed ? fixedBits : dynamicBits) / 8 + 8);
    std::array<std::uint16_t, kLitLenCodes> litCode{};
    std::array<std::uint16_t, kDistCodes> distCode{};
    const std::uint8_t* litBits = litLen.data();
    const std::uint8_t* distBits = distLen.data();
    const std::uint16_t* litCodes = litCode.data();
    const std::uint16_t* distCodes = distCode.data();
    static constexpr std::array<std::uint8_t, kDistCodes> kFiveBits = [] {
      std::array<std::uint8_t, kDistCodes> five{};
      five.fill(5);
      return five;
    }();
    if (fixed) {
      out.Put(finalBit | (1u << 1), 3);
      litBits = t.FixedLitLen.data();
      litCodes = t.FixedLitCode.data();
      distBits = kFiveBits.data();
      distCodes = t.FixedDistCode.data();
    } else {
      CanonicalCodes(litLen, litCode);
      CanonicalCodes(distLen, distCode);
      std::array<std::uint16_t, 19> clCode{};
      CanonicalCodes(clLen, clCode);
      out.Put(finalBit | (2u << 1), 3);
      out.Put(hlit - 257, 5);
      out.Put(hdist - 1, 5);
      out.Put(hclen - 4, 4);
      for (unsigned i = 0; i < hclen; ++i) out.Put(clLen[kCodeLengthOrder[i]], 3);
      for (std::size_t r = 0; r < runCount; ++r) {
        const TRun run = runs[r];
        out.Put(clCode[run.Symbol], clLen[run.Symbol]);
        if (run.Symbol == 16) out.Put(run.Extra, 2);
        else if (run.Symbol == 17) out.Put(run.Extra, 3);
        else if (run.Symbol == 18) out.Put(run.Extra, 7);
      }
    }
    for (const TSymbol symbol : Symbols) {
      if (symbol.Distance == 0) {
        out.Put(litCodes[symbol.LitLen], litBits[symbol.LitLen]);
        continue;
      }
      const unsigned lc = t.LengthCode[symbol.LitLen];
      const unsigned lbits = litBits[257 + lc];
      out.Put(litCodes[257 + lc] | (static_cast<std::uint32_t>(symbol.LitLen - kLengthBase[lc]) << lbits),
              lbits + kLengthExtra[lc]);
      const unsigned dc = DistCodeOf(t, symbol.Distance);
      const unsigned dbits = distBits[dc];
      out.Put(distCodes[dc] | (static_cast<std::uint32_t>(symbol.Distance - kDistBase[dc]) << dbits),
              dbits + kDistExtra[dc]);
    }
    out.Put(litCodes[kEndOfBlock], litBits[kEndOfBlock]);
  }
  Symbols.clear();
  LitFreq.fill(0);
  DistFreq.fill(0);
}

void TTileDeflater::TState::WriteStored(TBitWriter& out, bool final) {
  if (StoredEnd == StoredStart && !final) return;
  const auto bytes = static_cast<std::uint64_t>(StoredEnd - StoredStart);
  const std::uint64_t pieces = std::max<std::uint64_t>(1, (bytes + 65534) / 65535);
  out.Reserve(bytes + pieces * 5 + 8);
  std::ptrdiff_t at = StoredStart;
  for (std::uint64_t piece = 0; piece < pieces; ++piece) {
    const auto length = static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(StoredEnd - at, 65535));
    out.Put(piece + 1 == pieces && final ? 1 : 0, 3);
    out.AlignToByte();
    out.Put(length | (~length << 16), 32);
    out.AlignToByte();
    out.PutBytes(Input + at, length);
    at += length;
  }
  StoredStart = StoredEnd;
}

TTileDeflater::TTileDeflater(const TTileLayout& layout) : state_(std::make_unique<TState>()) {
  TTileLayout& own = state_->Layout;
  own = layout;
  own.GridStride = std::clamp<std::size_t>(own.GridStride, 1, kMaxUnit);
  TState& s = *state_;
  s.Unit = static_cast<std::ptrdiff_t>(own.GridStride);
  // The long key starts at most a pixel less one byte after the match and
  // ends within it.
  s.LongUnits = static_cast<std::ptrdiff_t>((kMaxMatch + 1 - own.GridStride) / own.GridStride);
  for (std::ptrdiff_t u = 1; u < s.LongUnits; ++u) s.LongTopPower *= kRollBase;
  // A few pixels, but never less than four bytes.
  s.ShortBytes = std::max<std::ptrdiff_t>(kShortUnits * s.Unit, 4);
  const std::ptrdiff_t tail = s.ShortBytes % 8;
  s.ShortMask = tail == 0 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * tail)) - 1;  state_->Symbols.reserve(kBlockSymbols);
}

TTileDeflater::~TTileDeflater() = default;

void TTileDeflater::Compress(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input,
                             std::uint64_t offset, bool last, std::vector<std::uint8_t>& out) {
  TState& s = *state_;
  const TCodeTables& t = Tables();
  s.Input = input.data();
  s.Size = static_cast<std::ptrdiff_t>(input.size());
  s.Offset = offset;
  s.HistorySize = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(history.size()), kWindow);
  s.Symbols.clear();
  s.LitFreq.fill(0);
  s.DistFreq.fill(0);
  s.StoredStart = s.StoredEnd = 0;

  // Reads that reach back from the input's head into the history go
  // through a copy of both, joined: every read starts less than the window
  // behind the position it is made for, and ends less than a match, a grid
  // step and a key ahead of it.
  if (s.HistorySize > 0) {
    const std::ptrdiff_t head = std::min<std::ptrdiff_t>(s.Size, kWindow + 1024);
    s.Seam.resize(static_cast<std::size_t>(s.HistorySize + head));
    std::memcpy(s.Seam.data(), history.data() + history.size() - static_cast<std::size_t>(s.HistorySize),
                static_cast<std::size_t>(s.HistorySize));
    if (head > 0) std::memcpy(s.Seam.data() + s.HistorySize, input.data(), static_cast<std::size_t>(head));
    s.SeamBase = s.Seam.data() + s.HistorySize;
    s.SeamEnd = std::min<std::ptrdiff_t>(head, kWindow);
  } else {
    s.SeamBase = s.Input;
    s.SeamEnd = 0;
  }
  s.LongLast = s.Size - s.LongUnits * s.Unit;

  // Tables of about two entries for every grid position a window holds:
  // no search reaches further back.
  const auto positions = static_cast<std::size_t>(std::min<std::ptrdiff_t>(s.Size + s.HistorySize, kWindow)) /
                             s.Layout.GridStride + 1;
  const unsigned bits = std::clamp(static_cast<unsigned>(std::bit_width(positions)) + 1, 10u, 17u);
  s.HashShift = 64 - bits;
  s.LongHead.assign(std::size_t{1} << bits, kNoPosition);
  s.ShortHead.assign(std::size_t{1} << bits, kNoPosition);

  TBitWriter writer(out);
  out.clear();

  // Grid positions are entered in order, up to the one a search looks up;
  // the long key rolls along a line a pixel at a time. A long key equal to
  // the one a tile row (8 pixels) before lies in a run that repeats every
  // tile row or less: the small distances find such runs, and an equal
  // key earlier in the run serves the searches that reach it from afar.
  std::ptrdiff_t next = s.GridAtOrAfter(-s.HistorySize);
  std::ptrdiff_t nextLine = s.LineStartAfter(next);
  std::uint64_t longKey = 0;
  bool rolling = false;  // longKey is the key at `next`
  std::array<std::uint64_t, 8> lastKeys{};
  std::size_t keysInLine = 0;
  auto insertBefore = [&](std::ptrdiff_t limit) {
    // Positions a window or more before the search are out of its reach.
    if (next < limit - kWindow) {
      next = s.GridAtOrAfter(limit - kWindow);
      nextLine = s.LineStartAfter(next);
      rolling = false;
      keysInLine = 0;
    }
    while (next < limit) {
      // Whole pixels of 8 bytes within a line, read straight from the
      // input: most of the positions, in a loop of their own.
      const std::ptrdiff_t end = std::min({limit, nextLine - 8, s.LongLast - 7});
      if (rolling && s.Unit == 8 && next >= s.SeamEnd && next < end) {
        const std::uint8_t* in = s.Input;
        const auto span = s.LongUnits * 8;
        for (; next < end; next += 8) {
          const std::uint64_t pixel = Load64(in + next);
          if (keysInLine < 8 || lastKeys[keysInLine % 8] != longKey) {
            s.Enter(s.LongHead, s.LongChain, s.Slot(longKey), next);
            s.Enter(s.ShortHead, s.ShortChain, s.ShortSlot(in + next), next);
          }
          lastKeys[keysInLine++ % 8] = longKey;
          longKey = (longKey - pixel * kUnitMix * s.LongTopPower) * kRollBase + Load64(in + next + span) * kUnitMix;
        }
        continue;
      }
      // A pixel whose long key repeats is left out of the short table too.
      bool enter = true;
      if (s.LongFits(next)) {
        longKey = rolling ? longKey : s.LongKey(next);
        rolling = true;
        enter = keysInLine < 8 || lastKeys[keysInLine % 8] != longKey;
        if (enter) s.Enter(s.LongHead, s.LongChain, s.Slot(longKey), next);
        lastKeys[keysInLine++ % 8] = longKey;
      } else {
        rolling = false;
      }
      if (enter && s.ShortFits(next)) s.Enter(s.ShortHead, s.ShortChain, s.ShortSlot(next), next);
      const std::ptrdiff_t from = next;
      next += s.Unit;
      if (next >= nextLine) {
        next = nextLine + 1;
        nextLine += static_cast<std::ptrdiff_t>(s.Layout.LineSize);
        rolling = false;
        keysInLine = 0;
      } else if (rolling && s.LongFits(next)) {
        longKey = s.RollLong(longKey, from);
      } else {
        rolling = false;
      }
    }
  };

  std::array<std::ptrdiff_t, 2> recent{0, 0};  // the last two distances used
  struct TMatch {
    std::size_t Length = 0;
    std::ptrdiff_t Distance = 0;
  };
  auto findMatch = [&](std::ptrdiff_t p) {
    TMatch best;
    const std::size_t limit = static_cast<std::size_t>(std::min<std::ptrdiff_t>(kMaxMatch, s.Size - p));
    if (limit < kMinMatch) return best;
    const std::ptrdiff_t reach = std::min(p + s.HistorySize, kWindow);
    const std::uint8_t* here = s.At(p);
    auto tryDistance = [&](std::ptrdiff_t distance) {
      // A match that cannot be longer than the best is left at once.
      if (best.Length > 0 && here[best.Length] != here[static_cast<std::ptrdiff_t>(best.Length) - distance]) {
        return false;
      }
      const std::size_t length = MatchLength(here, distance, limit);
      if (length > best.Length) best = {length, distance};
      return length == limit;
    };
    for (const std::ptrdiff_t distance : kNearDistances) {
      if (distance > reach) break;
      if (tryDistance(distance)) return best;
    }
    auto walk = [&](const std::vector<std::int32_t>& chain, std::int32_t candidate, std::ptrdiff_t grid, int depth) {
      for (; depth > 0 && candidate != kNoPosition; --depth) {
        const std::ptrdiff_t distance = grid - candidate;
        if (distance > reach) return false;
        if (!IsNearDistance(distance) && tryDistance(distance)) return true;
        candidate = chain[static_cast<std::size_t>(candidate) & (kChainSlots - 1)];
      }
      return false;
    };
    // A full match covers the long key at the first grid position from p.
    const std::ptrdiff_t after = s.GridAtOrAfter(p);
    insertBefore(after);
    if (next == after && !rolling && s.LongFits(after)) {
      longKey = s.LongKey(after);
      rolling = true;
    }
    if (next == after && rolling && walk(s.LongChain, s.LongHead[s.Slot(longKey)], after, kMaxLongChain)) return best;
    for (const std::ptrdiff_t distance : recent) {
      if (distance > 0 && !IsNearDistance(distance) && distance <= reach && tryDistance(distance)) return best;
    }
    // Shorter matches: the pixel at or before p, then the one after it.
    const std::ptrdiff_t before = s.GridAtOrBefore(p);
    if (s.ShortFits(before) && walk(s.ShortChain, s.ShortHead[s.ShortSlot(before)], before, kMaxShortChain)) return best;
    if (after != before && after != p && s.ShortFits(after)) {
      walk(s.ShortChain, s.ShortHead[s.ShortSlot(after)], after, kMaxShortChain);
    }
    return best;
  };
  auto worthIt = [](const TMatch& m) { return m.Length >= 4 || (m.Length == kMinMatch && m.Distance <= 4096); };

  std::ptrdiff_t blockStart = 0;
  std::ptrdiff_t p = 0;
  TMatch pending;  // a match found at p by the look one byte ahead
  bool havePending = false;
  while (p < s.Size) {
    TMatch match = havePending ? pending : findMatch(p);
    havePending = false;
    // One byte ahead: a longer match there is worth a literal here.
    if (worthIt(match) && match.Length < kMaxMatch && p + 1 < s.Size) {
      const TMatch ahead = findMatch(p + 1);
      if (ahead.Length > match.Length) {
        pending = ahead;
        havePending = true;
        match = {};
      }
    }
    if (worthIt(match)) {
      s.AddMatch(match.Length, match.Distance, t);
      if (match.Distance != recent[0]) recent = {match.Distance, recent[0]};
      p += static_cast<std::ptrdiff_t>(match.Length);
    } else {
      s.AddLiteral(*s.At(p));
      ++p;
    }
    if (s.Symbols.size() >= kBlockSymbols - 1) {
      s.FlushBlock(writer, blockStart, p, false);
      blockStart = p;
    }
  }
  // The final block may be empty: an end of block alone.
  if (!s.Symbols.empty() || last) s.FlushBlock(writer, blockStart, s.Size, last);
  s.WriteStored(writer, false);
  if (!last) {
    // An empty stored block ends the piece on a byte boundary.
    writer.Reserve(8);
    writer.Put(0, 3);
    writer.AlignToByte();
    writer.Put(0xFFFF0000u, 32);
  }
  writer.AlignToByte();
  writer.Close();
}

}  // namespace zarquex
