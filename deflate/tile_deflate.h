// A deflate encoder (RFC 1951) made for the scanlines of tile maps.
//
// Why one of our own: on the 67,109,376 scanline bytes of the demo map
// (level 7, plane A, 16-bit RGBA) zlib level 9 takes 0.33 to 0.42 s for
// 198,962 bytes, zlib level 6 0.20 s for 1.11 x that size, and other
// general encoders at their strongest settings take longer still or give
// more bytes. Those encoders look for matches at every byte position and
// know nothing of the data's shape; most of their time goes into hash
// chains that this data does not need.
//
// What it assumes of the data (and what it costs where that is wrong):
// - Pixels, or tile rows of small pixels, lie on a grid that the scanline
//   layout tells: a scanline of `LineSize` bytes starts with its filter
//   byte, so the pixels of each line begin one byte after the line does,
//   and the grid shifts by one byte a line in the stream (copies from the
//   end of the line before have distances of 1 modulo a pixel). Only grid
//   positions, `GridStride` bytes apart, are entered into the hash tables.
//   Data with matches off the grid compresses worse, never wrongly.
// - Most matches are full (258 bytes): a long key of the pixels that start
//   at a grid position covers nearly all of a match, so the first
//   candidate of its chain is nearly always the nearest full match. A key
//   of one pixel finds the shorter matches at the ends of runs.
// - Runs that repeat every tile row or less (one colour, transparency, a
//   tile repeated along the line) are left out of the tables: an equal key
//   earlier in the run serves, and the small distances find the runs.
// - Much of a map is one colour or transparent: runs are found at the
//   small distances 1, 2, 3, 4, 8, 16, 32 and 64 and at the last two
//   distances used before any hash lookup, and a full match of 258 bytes
//   at one of them is taken at once.
// - The candidates of a hash key are tried nearest first and the search
//   stops at the first match of the longest possible length: the
//   distance's extra bits are a large part of the output, so the nearest
//   full match is worth more than a search for a longer one.
// - Matching is greedy, with no lazy evaluation: on this data that gained
//   a tenth of a percent at a noticeable cost in time.
// Each Huffman block holds a bounded number of symbols and is written with
// dynamic codes (limited to 15 bits by package-merge), fixed codes or
// stored, whichever is shortest, so output never exceeds the stored size
// of the input by more than the format's framing (5 bytes per 65,535 bytes
// and per block, and the bytes that end the piece).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zarquex {

// Where the encoder looks for matches. Any values give a valid stream;
// they only decide how small it is.
struct TTileLayout {
  std::size_t LineSize = 0;    // bytes of a scanline with its filter byte; 0 or 1: no lines, the grid starts at 0
  std::size_t GridStride = 1;  // bytes between the positions entered into the hash tables, 1 to 8
};

// The layout for the scanlines of a picture: `lineSize` bytes without the
// filter byte, `tileRowBytes` the bytes of 8 pixels. The grid steps by a
// pixel where pixels are 8 bytes, by a tile row where tile rows are 8
// bytes or less.
TTileLayout TileLayoutFor(std::size_t lineSize, std::size_t tileRowBytes);

class TTileDeflater {
 public:
  explicit TTileDeflater(const TTileLayout& layout);
  ~TTileDeflater();
  TTileDeflater(const TTileDeflater&) = delete;
  TTileDeflater& operator=(const TTileDeflater&) = delete;

  // Raw deflate data of `input` into `out` (replacing what it held).
  // `history` is the data just before it (only its last 32 KiB are used);
  // `offset` is the position of input's first byte in the whole stream,
  // which places the scanline grid. With `last` the data ends the deflate
  // stream (its last block is final); otherwise it ends on a byte boundary
  // after an empty stored block, as a zlib sync flush does, so that the
  // next piece can follow it directly.
  void Compress(std::span<const std::uint8_t> history, std::span<const std::uint8_t> input, std::uint64_t offset,
                bool last, std::vector<std::uint8_t>& out);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

}  // namespace zarquex
