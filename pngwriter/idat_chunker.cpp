/*
 * Gathers bytes in a buffer of one chunk's size and writes it out each time it fills. With a size
 * of 4, ten bytes give two chunks of 4, and Close writes the last 2.
 */
#include "pngwriter/idat_chunker.h"

#include <algorithm>

#include "pngwriter/chunk.h"

namespace zarquex {

namespace {

constexpr char kIdat[4] = {'I', 'D', 'A', 'T'};

}  // namespace

// The buffer has at least one byte, or Append would find no room and loop forever.
TIdatChunker::TIdatChunker(TStream& destination, std::int32_t chunkSize)
    : destination_(destination), buffer_(static_cast<std::size_t>(std::max(chunkSize, 1))) {}

void TIdatChunker::Append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && !destination_.Failed()) {
    const std::span<std::uint8_t> room = Room();
    const std::size_t part = std::min(bytes.size(), room.size());
    std::copy_n(bytes.begin(), part, room.begin());
    bytes = bytes.subspan(part);
    Filled(part);
  }
}

void TIdatChunker::Filled(std::size_t count) {
  filled_ += count;
  if (filled_ < buffer_.size()) return;
  if (!destination_.Failed()) WriteChunkFrame(destination_, kIdat, buffer_);
  // Emptied even after a failure, so Room still has space to offer.
  filled_ = 0;
}

void TIdatChunker::Close() {
  if (filled_ > 0 && !destination_.Failed()) {
    WriteChunkFrame(destination_, kIdat, std::span(buffer_).first(filled_));
  }
  filled_ = 0;
}

}  // namespace zarquex
