// The bytes one chunk writes on its own, to be taken apart by the shared
// frame parser.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/stream.h"

namespace zarquex::testing {

template <class Chunk>
std::vector<std::uint8_t> WrittenBy(Chunk& chunk) {
  TMemoryStream stream;
  chunk.WriteChunk(stream);
  return {stream.Data().begin(), stream.Data().end()};
}

}  // namespace zarquex::testing
