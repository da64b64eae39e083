// The image data of a PNG file: picture memory turned into scanlines,
// filtered, deflated and written as a run of IDAT chunks.
#pragma once

#include <cstdint>

#include "platform/stream.h"
#include "platform/types.h"
#include "pngwriter/pngtypes.h"

namespace zarquex {

class TScanlineSink;      // deflate/deflate.h
class TDeflateWatcher;  // deflate/deflate_blocks.h

// One row in the format of a picture's memory (see pngwriter/header.h):
// its pixel bytes and, for colour types with alpha, its alpha bytes. A true
// colour row (types 2 and 6) may come as colours instead, as WritePixelRun
// takes them, which spares a drawing the pass into memory bytes. Its alpha
// may come from those colours too: with BlackTransparent 0 for black
// (colour 0) and fully opaque elsewhere; with AlphaInColours bits 24-31 of
// each colour, so that black may be opaque.
struct TMemoryRow {
  const std::uint8_t* Pixels = nullptr;
  const std::uint8_t* Alpha = nullptr;
  const RgbValue* Colours = nullptr;  // in place of Pixels
  bool BlackTransparent = false;      // with Colours: the alpha, in place of Alpha
  bool AlphaInColours = false;        // with Colours: the alpha, in place of Alpha
};

// Rows of a picture that are still being made while its image data is
// written: the encoder asks for every row before it reads it, top to
// bottom, so that the first rows can be compressed while the last are drawn.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  // On return rows 0 to end - 1 hold their final pixels; asked again for
  // rows it has made, it does nothing. A source that lends its rows may
  // keep only the last few: asked for an end it has passed, it makes the
  // rows up to that end again.
  virtual void PrepareRows(std::int32_t end) = 0;
  // For a picture made with TImageMemory::Lent, which keeps no rows: row y
  // in memory of the source's own, asked for after PrepareRows(y + 1) and
  // read before the next PrepareRows. Nothing (null pixels and colours)
  // where the source does not have the row; other pictures never ask.
  virtual TMemoryRow LentRow(std::int32_t /*y*/) { return {}; }
};

// Everything the IDAT run is made from: the header's fields, the picture's
// encoding settings and its memory, as the picture keeps them.
struct TImageDataSource {
  std::uint8_t ColorType = 0, BitDepth = 0;   // the header's (bit depth 2 already turned into 4)
  std::int32_t Width = 0, Height = 0;
  std::uint8_t InterlaceMode = 0;             // 0 none, 1 Adam7
  std::uint8_t FilterSet = 0;                 // bit n = filter type n may be chosen
  std::uint8_t DeflateLevel = 7;
  std::int32_t IdatChunkSize = 65535;
  unsigned CompressionThreads = 1;            // 1 = the caller's thread alone; 0 = every usable processor; n = n threads
  TDeflateEngine Engine = TDeflateEngine::Zlib;
  const std::uint8_t* PixelMemory = nullptr;  // bottom-up rows of RowStride bytes
  std::int32_t RowStride = 0;
  const std::uint8_t* AlphaMemory = nullptr;  // top-down rows of Width bytes; null for colour types 0, 2, 3
  const std::uint8_t* OutputTable = nullptr;  // 256 entries
  TRowSource* Rows = nullptr;                 // null when the memory is complete
  bool RowsLent = false;                      // no memory: Rows lends every row (TImageMemory::Lent)
};

// Writes the whole IDAT run for `source` to `destination`.
//
// A picture with nothing to encode (width or height 0, no pixel memory, no
// alpha memory for a type that needs one, or a colour type / bit depth pair
// without a row encoder) is written as an empty zlib stream, so the run is
// still one well-formed IDAT chunk. A DeflateLevel above 9 is taken as 9
// (ZlibLevel), and an IdatChunkSize below 1 as 65535.
//
// False when zlib or the destination failed (the destination then holds the
// first cause) or had failed already; nothing more is written then. A
// picture whose rows are lent fails the destination when it is interlaced,
// has no row source or a row is not lent. A failed allocation throws
// std::bad_alloc, on whichever thread it fails.
//
// The data is deflated in fixed blocks, with either engine, on the caller's
// thread and as many workers as CompressionThreads allows: the bytes written
// depend on the data and the settings, never on the number of threads.
// `watcher`, when given, is told when the blocks of a multi-threaded save
// were deflated (see TDeflateWatcher).
bool WriteImageData(const TImageDataSource& source, TStream& destination, TDeflateWatcher* watcher = nullptr);

// The uncompressed side of WriteImageData: every scanline, filter byte
// first, handed to `sink` in file order, then sink.Finish(). Rows come from
// source.Rows, when there is one, as they are needed; an interlaced picture
// needs all of them before its first pass. False, with the scanlines cut
// short and no Finish, where a lent row is missing (see WriteImageData).
bool EncodeImageData(const TImageDataSource& source, TScanlineSink& sink);

// Bytes of one scanline of `pixels` pixels, without its filter-type byte;
// 0 for an unknown colour type or a pixel count below 1.
std::int32_t LineSizeFor(std::int32_t pixels, std::uint8_t colourType, std::uint8_t bitDepth);

// PNG's bytes per complete pixel (at least 1 for every valid pair; 0 for an
// unknown colour type).
std::int32_t PixelStrideFor(std::uint8_t colourType, std::uint8_t bitDepth);

}  // namespace zarquex
