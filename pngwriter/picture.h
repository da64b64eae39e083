// The in-memory PNG picture: its chunks in file order, the settings the
// image data is encoded with, and pixel access to the header chunk's memory.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/stream.h"
#include "platform/types.h"
#include "pngwriter/chunklist.h"
#include "pngwriter/header.h"
#include "pngwriter/pngtypes.h"

namespace zarquex {

class TRowSource;  // pngwriter/imagedata.h

// One PNG scanline of a picture: its bytes without the filter-type byte, and
// the bytes of one complete pixel (at least 1).
struct TLineLayout {
  std::int32_t LineSize = 0;
  std::int32_t PixelStride = 0;
};

class TPNGPicture {
 public:
  static constexpr std::uint8_t kDefaultFilterSet = FilterBit(ftSub);
  static constexpr std::uint8_t kDefaultDeflateLevel = 7;
  static constexpr std::int32_t kDefaultIdatChunkSize = 65535;

  // An empty picture with the default settings (CreateEmpty).
  TPNGPicture() = default;
  virtual ~TPNGPicture();
  // Chunks point back at their picture, so a picture stays where it is made.
  TPNGPicture(const TPNGPicture&) = delete;
  TPNGPicture& operator=(const TPNGPicture&) = delete;

  // Red, green and blue components (and palette colours) pass through it
  // on their way into the file.
  std::array<std::uint8_t, 256> OutputTable = IdentityTable();
  std::uint8_t FilterSet = kDefaultFilterSet;
  std::uint8_t DeflateLevel = kDefaultDeflateLevel;
  // Data size of every IDAT chunk but the last.
  std::int32_t IdatChunkSize = kDefaultIdatChunkSize;
  std::uint8_t InterlaceMode = 0;  // 0 none, 1 Adam7
  // Threads that deflate the image data: 1 keeps it on the caller's thread,
  // 0 takes every processor the process may use. The image data is always
  // deflated in the same fixed blocks, with either engine, so the bytes
  // written never depend on it: many pictures saved side by side, each on
  // one thread, are the pictures saved one by one on every processor.
  unsigned CompressionThreads = 1;
  TDeflateEngine DeflateEngine = TDeflateEngine::Zlib;
  // Where rows still to be made come from while the picture is written
  // (see TRowSource); null when the memory is complete. Not owned.
  TRowSource* RowSource = nullptr;
  TPNGChunkList Chunks{*this};
  // Stored grey levels and colour-table colours pass through it on their way
  // out of ReadPixel; grey ramps are built through it.
  std::array<std::uint8_t, 256> InputTable = IdentityTable();

  // Back to an empty picture with the default settings.
  void CreateEmpty();
  // A blank picture: chunks IHDR, PLTE (ctIndexed only), IDAT, IEND and
  // zeroed memory. Accepted: ctGreyscale at 1, 2, 4, 8, 16; ctIndexed at 1,
  // 2, 4, 8; the others at 8, 16 (a bit depth of 2 is held as 4). Anything
  // else, or rows too long for the memory's row stride, leaves the picture
  // empty and gives false.
  // `colorType` is a TColourType or any other number, which is refused.
  // With TImageMemory::Lent the picture gets no memory at all: pixel access
  // finds none (ReadPixel gives 0, writes do nothing), and it can be written
  // only without interlacing, with a RowSource that lends every row.
  bool CreateImage(std::int32_t colorType, std::int32_t bitDepth, std::int32_t width, std::int32_t height,
                   TImageMemory memory = TImageMemory::Kept);

  // ResetTables, then frees every chunk and empties the list.
  void RemoveAllChunks();
  void ResetTables();

  bool HasHeaderChunk() const { return HeaderChunk() != nullptr; }
  // Entry 0 of Chunks when it is a header chunk, else null.
  TChunkIHDR* HeaderChunk() const { return ChunkCast<TChunkIHDR>(Chunks.ItemAt(0)); }
  // The header record's size; 0 without a header chunk.
  std::int32_t Width() const;
  std::int32_t Height() const;
  TLineLayout GetLineLayout() const;

  // Row Y of the pixel memory and of the alpha memory (null for colour types
  // without alpha, and both null where the rows are lent). Unchecked: for
  // pictures with a header chunk and 0 <= Y < Height.
  std::uint8_t* RowPointer(std::int32_t y) { return HeaderChunk()->RowPointer(y); }
  std::uint8_t* AlphaRowPointer(std::int32_t y) { return HeaderChunk()->AlphaRowPointer(y); }

  // One pixel as red, green, blue; outside the picture ReadPixel gives 0 and
  // WritePixel does nothing. Neither touches the alpha memory.
  virtual RgbValue ReadPixel(std::int32_t x, std::int32_t y) const;
  virtual void WritePixel(std::int32_t x, std::int32_t y, RgbValue colour);
  // WritePixel for colours[i] at (x + i, y), each i, with the header found
  // and the row checked once per run rather than once per pixel. A class
  // that overrides WritePixel should override this as well.
  virtual void WritePixelRun(std::int32_t x, std::int32_t y, std::span<const RgbValue> colours);
  // Stores indices[i] as the index of pixel (x + i, y) of a palette or grey
  // picture, as they are (their low bits at depths 1 and 4): for a writer
  // that knows each colour's entry, without the nearest-colour search of
  // WritePixel. Clipped to the row; nothing for other colour types.
  void WriteIndexRun(std::int32_t x, std::int32_t y, std::span<const std::uint8_t> indices);

  // The PNG signature, then every chunk in list order. Stops at the first
  // failure (of the destination, zlib, or a chunk's WriteChunk) and gives
  // false; the destination is then failed and holds the first cause.
  // Allocations that fail throw std::bad_alloc; no exception of the
  // encoder's own is ever thrown.
  bool WritePng(TStream& destination);
  // Writes the file under `fileName`, whole or not at all (see
  // TReplaceFileStream): nobody sees it under that name before every byte
  // is written and made durable, and the name is made durable after. On
  // failure (an exception included) no temporary file is left, an existing
  // file stays as it was, and the cause is the first one.
  TResult<void> WritePngFile(const std::string& fileName);
  // The same into a file stream made for it, which then tells whether the
  // folder refused the new file (TReplaceFileStream::CreateRefused) and
  // whether the file system saved it without syncing it
  // (TReplaceFileStream::Unsynced).
  TResult<void> WritePngFile(TReplaceFileStream& file);

 private:
  friend class TPNGChunkList;
  TChunk* AdoptChunk(std::unique_ptr<TChunk> chunk);
  // The header chunk where it has pixel memory to access; else null.
  TChunkIHDR* MemoryHeader() const;

  std::vector<std::unique_ptr<TChunk>> ownedChunks_;
};

}  // namespace zarquex
