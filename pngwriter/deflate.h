// Deflating the scanline stream into IDAT chunks: one zlib stream on the
// caller's thread (the context and its four steps), and the common
// interface that the scanline encoder feeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <zlib.h>

#include "platform/stream.h"

namespace zarquex {

// Writes one IDAT chunk: length, type, `data`, CRC.
void EmitIdatChunk(TStream& destination, const std::uint8_t* data, std::uint32_t count);

// The two header bytes zlib writes for a stream opened at `level` with a
// 32 KiB window and no dictionary (78 DA at levels 7 to 9).
std::uint16_t ZlibHeaderFor(int level);

// One zlib stream whose output goes straight out as IDAT chunks of
// exactly ChunkSize bytes, the last one shorter.
struct TDeflateContext {
  TDeflateContext() = default;
  TDeflateContext(const TDeflateContext&) = delete;
  TDeflateContext& operator=(const TDeflateContext&) = delete;
  ~TDeflateContext();

  z_stream Stream{};
  std::vector<std::uint8_t> ChunkBuffer;  // IdatChunkSize bytes of deflate output
  TStream* Destination = nullptr;
  bool Open = false;
};

// Opens the stream: level 0..9, window bits 15, memory level 8, default
// strategy. `chunkSize` must be at least 1.
void StartDeflate(TStream& destination, int level, std::int32_t chunkSize, TDeflateContext& context);
void FeedDeflate(TDeflateContext& context, const std::uint8_t* bytes, std::size_t count);
// Ends the zlib stream and writes the last, possibly short, chunk.
void FinishDeflate(TDeflateContext& context);
// Releases zlib's state and the chunk buffer.
void EndDeflate(TDeflateContext& context);

// What the scanline encoder writes into: the filtered scanline bytes in
// file order, then one Finish.
class TScanlineSink {
 public:
  virtual ~TScanlineSink() = default;
  virtual void Feed(std::span<const std::uint8_t> bytes) = 0;
  virtual void Finish() = 0;
};

// The single-stream sink: all of the work on the caller's thread.
class TSingleStreamDeflater final : public TScanlineSink {
 public:
  TSingleStreamDeflater(TStream& destination, int level, std::int32_t chunkSize) {
    StartDeflate(destination, level, chunkSize, context_);
  }
  ~TSingleStreamDeflater() override { EndDeflate(context_); }
  void Feed(std::span<const std::uint8_t> bytes) override { FeedDeflate(context_, bytes.data(), bytes.size()); }
  void Finish() override { FinishDeflate(context_); }

 private:
  TDeflateContext context_;
};

}  // namespace zarquex
