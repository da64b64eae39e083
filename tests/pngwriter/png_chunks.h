// Splits written PNG bytes into their chunk frames, independently of the
// encoder's own framing code, and checks each frame's CRC with zlib.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/stream.h"

namespace zarquex::testing {

struct TFrame {
  std::string Type;
  std::vector<std::uint8_t> Data;
  bool CrcMatches = false;
};

// The frames after `offset` (8 skips the signature). A frame cut short ends
// the list with Type "<short>".
std::vector<TFrame> SplitFrames(std::span<const std::uint8_t> bytes, std::size_t offset = 8);

// The bytes one chunk writes on its own.
template <class Chunk>
std::vector<std::uint8_t> WrittenBy(Chunk& chunk) {
  TMemoryStream stream;
  chunk.WriteChunk(stream);
  return {stream.Data().begin(), stream.Data().end()};
}

// The data of the single frame in `bytes` (no signature before it).
std::vector<std::uint8_t> FrameData(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> zlibStream, bool* complete = nullptr);

}  // namespace zarquex::testing
