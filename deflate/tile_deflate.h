// A deflate encoder (RFC 1951) made for the scanlines of tile maps.
//
// Why one of our own: on the 67,109,376 scanline bytes of the demo map
// (level 7, plane A, 16-bit RGBA) zlib level 9 takes 0.33 to 0.42 s, zlib
// level 6 0.20 s for 1.11 x its size, and other general encoders at their
// strongest settings take longer still or give more bytes. Those encoders
// look for matches at every byte position and know nothing of the data's
// shape; most of their time goes into hash chains that this data does not
// need.
//
// What it assumes of the data (and what it costs where that is wrong):
// - Pixels, or tile rows of small pixels, lie on a grid that the scanline
//   layout tells: a scanline of `LineSize` bytes starts with its filter
//   byte, so the pixels of each line begin one byte after the line does.
//   Only grid positions, `GridStride` bytes apart, are entered into the
//   hash tables. Data with matches off the grid compresses worse, never
//   wrongly.
// - Runs that repeat every 8 grid steps or less (one colour, transparency,
//   a tile repeated along the line) are mostly left out of the tables: the
//   small distances find the runs. Every eighth grid step of a line is
//   entered into the long key's table all the same, so that a long match
//   that reaches back into the middle of a run, whose start is out of the
//   window, still finds it.
//
// The match finder (tile_match_finder.h) tries, at a position p, in this
// order, and stops at the first match of the longest possible length:
//  1. the small distances 1, 2, 3, 4, 8, 16, 32 and 64 (runs);
//  2. the long key (the grid steps that cover nearly a whole match of 258
//     bytes) at the first grid position from p: up to 16 candidates,
//     nearest first;
//  3. the last two distances used;
//  4. the short key (two grid steps, at least 4 bytes) at the grid position
//     at or before p, then at the one after it: up to `ShortDepth`
//     candidates each, nearest first, keeping the longest (for the parse
//     by cost, which weighs nearer, shorter matches too, before step 2);
//  5. where nothing of the short key's length was found, the key of a
//     single grid step (a pixel of a 16-bit picture): its two nearest
//     candidates;
//  6. 3, 5, 6 and 7 grid steps back, the rest of a tile row;
//  7. the byte above (one line back) and its two neighbours, where the line
//     fits the 32 KiB window (palette pictures).
// The parse goes a stretch of 32 KiB at a time, in one of two ways:
// - lazily: where the match one byte ahead is longer, a literal is written
//   and that match is taken in turn (one step at a time); matches of 3
//   bytes further back than 4096 are not taken;
// - by cost (tile_parse.h): the finder is asked at every grid position
//   (for palette bytes at every position, with a table of every
//   position's next four bytes for the matches off the grid), but inside
//   a long match only where a tile row starts, and the shortest path in
//   bits, under the stretch's own code lengths, picks among literals, the
//   longest match and the nearer, shorter ones found on the way, cut to
//   any length.
// Palette pictures are parsed by cost throughout. 16-bit pictures are
// parsed lazily, and by cost after a stretch with a symbol for fewer than
// 128 bytes on average: busy maps, whose matches are mostly a tile row at
// many distances, gain 5 to 6 % there, while the demo's maps would lose a
// little at many times the time. The choice depends only on the piece's
// own bytes, so the output does not depend on the number of threads.
// Each Huffman block holds at most 16,383 symbols and is written with
// dynamic codes (limited to 15 bits by package-merge), fixed codes or
// stored, whichever is shortest (tile_block_writer.h), so output never
// exceeds TileDeflateBound.
//
// The contract:
// - One instance per thread: Compress keeps its tables in the instance.
// - A piece is shorter than 2^31 bytes (positions are held in 32 bits).
// - Each call copies the last 32 KiB of the history and up to 33 KiB of the
//   input into a seam, enters the history's grid positions into the tables
//   again, and clears the hash heads (three tables of 2^10 to 2^17 entries;
//   2^14 for the map's layouts). That costs as much as compressing some
//   tens of KiB: feed pieces of the block deflater's size (1 MiB), not a
//   few KiB at a time.
// - Memory is taken when the instance is made: the chains (three of 256
//   KiB), the heads at the largest size the layout needs and the seam,
//   about 1 MB for the map's layouts; the parse by cost's tables (about 1
//   MB more) when it is first used. Only `out` grows during a call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zarquex {

constexpr std::size_t kMaxTileGridStride = 8;
constexpr int kMaxTileShortDepth = 256;

// How the parse chooses among the matches found.
enum class TTileParse {
  Lazy,             // the longest match, or a literal where the next byte's is longer
  ByCost,           // the parse by cost (tile_parse.h), the finder asked at every position
  ByCostWhereBusy,  // the parse by cost on the grid after a busy stretch, lazy elsewhere
};

// Where the encoder looks for matches. Any values give a valid stream;
// they only decide how small it is and how long it takes.
struct TTileLayout {
  std::size_t LineSize = 0;    // bytes of a scanline with its filter byte; 0 or 1: no lines, the grid starts at 0
  std::size_t GridStride = 1;  // bytes between the positions entered into the hash tables, 1 to 8
  int ShortDepth = 64;         // candidates of the short key tried at most, 1 to 256
  TTileParse Parse = TTileParse::Lazy;
  std::size_t TileRowSteps = 1;  // grid steps of a tile row, 1 or more
};

// The layout for the scanlines of a picture: `lineSize` bytes without the
// filter byte, `tileRowBytes` the bytes of 8 pixels. The grid steps by a
// pixel where pixels are 8 bytes, by a tile row where tile rows are 8
// bytes or less; there, with an eighth of the bytes to search, the short
// key's search goes four times deeper.
TTileLayout TileLayoutFor(std::size_t lineSize, std::size_t tileRowBytes);

// The most bytes Compress writes for a piece of `size` bytes: stored
// blocks of at most 65,535 bytes with 5 bytes of framing each, and what
// ends the piece.
std::size_t TileDeflateBound(std::size_t size);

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
