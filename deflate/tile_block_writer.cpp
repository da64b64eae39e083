/*
 * Symbols are counted by code as they arrive, and Flush works out from those counts what the
 * dynamic, fixed and stored forms would take in bits before it writes any of them. A Huffman form
 * goes out at once. A stored form only leaves a range of the input behind, which grows while
 * stored blocks follow each other and which WriteStored empties ahead of the next Huffman block.
 * Begin comes first for a piece, blocks are flushed in input order, and a last Flush that is not
 * final needs a WriteStored after it, or the held range stays unwritten.
 */
#include "deflate/tile_block_writer.h"

#include <algorithm>

#include "deflate/huffman.h"

namespace zarquex::tiledeflate {

namespace {

constexpr unsigned kEndOfBlock = 256;

// The order in which the code-length code's lengths are sent.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

struct TCodeTables {
  std::array<std::uint8_t, 288> FixedLitLen{};
  std::array<std::uint16_t, 288> FixedLitCode{};
  std::array<std::uint16_t, kDistCodes> FixedDistCode{};
};

TCodeTables MakeCodeTables() {
  TCodeTables t;
  // All 288 lengths take part although symbols 286 and 287 are never written: the 9-bit codes
  // start after the 152 codes of 8 bits, at (48 + 152) * 2 = 400, and without those two they would
  // start at 396.
  for (unsigned s = 0; s < 288; ++s) t.FixedLitLen[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  CanonicalCodes(t.FixedLitLen, t.FixedLitCode);
  std::array<std::uint8_t, kDistCodes> fixedDist{};
  fixedDist.fill(5);
  CanonicalCodes(fixedDist, t.FixedDistCode);
  return t;
}

const TCodeTables& Tables() {
  // Built once, on the first call; the language makes this initialization safe across threads, and
  // the tables are only read afterwards.
  static const TCodeTables tables = MakeCodeTables();
  return tables;
}

}  // namespace

TBlockWriter::TBlockWriter() { symbols_.reserve(kBlockSymbols); }

// Keeps the pointer, not the bytes: the input must stay in place until the last stored range has
// been written from it.
void TBlockWriter::Begin(const std::uint8_t* input) {
  input_ = input;
  symbols_.clear();
  litFreq_.fill(0);
  distFreq_.fill(0);
  storedStart_ = storedEnd_ = 0;
}

// Distance must be 1 to 32768, which fits 16 bits, since 0 marks a literal in the symbol list.
void TBlockWriter::AddMatch(std::size_t length, std::ptrdiff_t distance) {
  symbols_.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
  ++litFreq_[257 + LengthCodeOf(length)];
  ++distFreq_[DistanceCodeOf(static_cast<std::size_t>(distance))];
}

void TBlockWriter::Flush(TBitWriter& out, std::ptrdiff_t start, std::ptrdiff_t end, bool final) {
  const TCodeTables& t = Tables();
  // AddLiteral and AddMatch never count the end of block. Setting it before the code lengths are
  // made gives it a code, includes it in both sums, and keeps litLen[256] nonzero.
  litFreq_[kEndOfBlock] = 1;

  std::uint64_t extraBits = 0;
  for (unsigned code = 0; code < 29; ++code) extraBits += std::uint64_t{litFreq_[257 + code]} * kLengthExtra[code];
  for (unsigned code = 0; code < kDistCodes; ++code) extraBits += std::uint64_t{distFreq_[code]} * kDistExtra[code];

  // Dynamic codes: the two code tables, then their lengths, run-length
  // coded (RFC 1951, 3.2.7) with a code of their own.
  std::array<std::uint8_t, kLitLenCodes> litLen{};
  std::array<std::uint8_t, kDistCodes> distLen{};
  LimitedCodeLengths(litFreq_, 15, litLen);
  LimitedCodeLengths(distFreq_, 15, distLen);
  unsigned hlit = kLitLenCodes, hdist = kDistCodes;
  while (hlit > 257 && litLen[hlit - 1] == 0) --hlit;
  while (hdist > 1 && distLen[hdist - 1] == 0) --hdist;
  // Both tables are joined because the format lets a run cross from the literal lengths into the
  // distance lengths.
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
      // Runs of zeros take symbol 18 for 11 to 138, then at most one symbol 17 for 3 to 10. 140
      // zeros become one 18 with Extra 127 and two plain zeros.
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
      // Symbol 16 copies the length before it, so the first of a run is written out. Eight equal
      // lengths become the length, a 16 with Extra 3 (six copies) and the length once more.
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
  // The limit is 7 because each of these lengths is sent in 3 bits.
  LimitedCodeLengths(clFreq, 7, clLen);
  unsigned hclen = 19;
  while (hclen > 4 && clLen[kCodeLengthOrder[hclen - 1]] == 0) --hclen;

  std::uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * hclen + extraBits;
  for (unsigned s = 0; s < 19; ++s) dynamicBits += std::uint64_t{clFreq[s]} * clLen[s];
  dynamicBits += std::uint64_t{clFreq[16]} * 2 + std::uint64_t{clFreq[17]} * 3 + std::uint64_t{clFreq[18]} * 7;
  std::uint64_t fixedBits = 3 + extraBits;
  for (unsigned s = 0; s < kLitLenCodes; ++s) {
    dynamicBits += std::uint64_t{litFreq_[s]} * litLen[s];
    fixedBits += std::uint64_t{litFreq_[s]} * t.FixedLitLen[s];
  }
  for (unsigned s = 0; s < kDistCodes; ++s) {
    dynamicBits += std::uint64_t{distFreq_[s]} * distLen[s];
    fixedBits += std::uint64_t{distFreq_[s]} * 5;
  }
  // Stored: pieces of at most 65,535 bytes, each a 3-bit header, padding to
  // a byte, its length and the length's complement, and the bytes.
  const auto bytes = static_cast<std::uint64_t>(end - start);
  const std::uint64_t pieces = std::max<std::uint64_t>(1, (bytes + 65534) / 65535);
  // Padding after the first 3-bit header: at bit phase 6, (6 + 3) % 8 = 1 leaves 7 bits. Later
  // pieces start on a byte boundary, so theirs is always 5.
  const std::uint64_t firstPad = (8 - (out.BitPhase() + 3) % 8) % 8;
  const std::uint64_t storedBits = firstPad + (pieces - 1) * 5 + pieces * (3 + 32) + 8 * bytes;

  const std::uint32_t finalBit = final ? 1 : 0;
  // Ties go to stored first, then to fixed.
  if (storedBits <= fixedBits && storedBits <= dynamicBits) {
    // With blocks flushed in order, a mismatch means a Huffman block came between and WriteStored
    // has already emptied the range, so moving its start loses nothing.
    if (storedEnd_ != start) storedStart_ = start;
    storedEnd_ = end;
    if (final) WriteStored(out, true);
  } else {
    // The held bytes come before this block in the stream, so they must be written first, and
    // never as final, because this block follows.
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
    for (const TSymbol symbol : symbols_) {
      if (symbol.Distance == 0) {
        out.Put(litCodes[symbol.LitLen], litBits[symbol.LitLen]);
        continue;
      }
      const unsigned lc = LengthCodeOf(symbol.LitLen);
      const unsigned lbits = litBits[257 + lc];
      // Code and extra bits go out in one Put, the code in the low bits. Length 20 has code 12
      // with base 19 and 2 extra bits: under the fixed codes, 1 << 7 is added to a 7-bit code and
      // 9 bits are written.
      out.Put(litCodes[257 + lc] | (static_cast<std::uint32_t>(symbol.LitLen - kLengthBase[lc]) << lbits),
              lbits + kLengthExtra[lc]);
      const unsigned dc = DistanceCodeOf(symbol.Distance);
      const unsigned dbits = distBits[dc];
      // At most 15 + 13 = 28 bits, so the value fits 32 bits.
      out.Put(distCodes[dc] | (static_cast<std::uint32_t>(symbol.Distance - kDistBase[dc]) << dbits),
              dbits + kDistExtra[dc]);
    }
    out.Put(litCodes[kEndOfBlock], litBits[kEndOfBlock]);
  }
  symbols_.clear();
  litFreq_.fill(0);
  distFreq_.fill(0);
}

void TBlockWriter::WriteStored(TBitWriter& out, bool final) {
  // An empty range writes nothing unless the stream must end here; then one piece of length 0
  // carries the final bit.
  if (storedEnd_ == storedStart_ && !final) return;
  const auto bytes = static_cast<std::uint64_t>(storedEnd_ - storedStart_);
  const std::uint64_t pieces = std::max<std::uint64_t>(1, (bytes + 65534) / 65535);
  out.Reserve(bytes + pieces * 5 + 8);
  std::ptrdiff_t at = storedStart_;
  for (std::uint64_t piece = 0; piece < pieces; ++piece) {
    // 70,000 bytes make a piece of 65,535 and one of 4,465; only the last may carry the final bit.
    const auto length = static_cast<std::uint32_t>(std::min<std::ptrdiff_t>(storedEnd_ - at, 65535));
    out.Put(piece + 1 == pieces && final ? 1 : 0, 3);
    out.AlignToByte();
    // Length in the low half, its complement in the high half: 5 gives 0xFFFA0005.
    out.Put(length | (~length << 16), 32);
    out.AlignToByte();
    out.PutBytes(input_ + at, length);
    at += length;
  }
  // The end stays where it was, so a stored block that starts there simply extends the range
  // again.
  storedStart_ = storedEnd_;
}

}  // namespace zarquex::tiledeflate
