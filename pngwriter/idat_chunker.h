// The image data's deflate stream, deflated in blocks on the caller's and
// worker threads, cut into IDAT chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "deflate/output.h"
#include "platform/stream.h"

namespace zarquex {

// Collects bytes and writes them as IDAT chunks of exactly `chunkSize`
// bytes (at least 1); Close writes the rest (if any) as the last, shorter
// chunk. Stops once the destination has failed.
class TIdatChunker final : public TDeflateOutput {
 public:
  TIdatChunker(TStream& destination, std::int32_t chunkSize);

  void Append(std::span<const std::uint8_t> bytes) override;
  // The free part of the chunk being filled; a full chunk goes out at once.
  std::span<std::uint8_t> Room() override { return std::span(buffer_).subspan(filled_); }
  void Filled(std::size_t count) override;
  void Close() override;

 private:
  TStream& destination_;
  std::vector<std::uint8_t> buffer_;
  std::size_t filled_ = 0;
};

}  // namespace zarquex
