// What a chunk or a whole picture writes, to be taken apart by the shared
// frame parser, and a picture's chunk list as text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "pngwriter/pngwriter.h"

namespace zarquex::testing {

template <class Chunk>
std::vector<std::uint8_t> WrittenBy(Chunk& chunk) {
  TMemoryStream stream;
  chunk.WriteChunk(stream);
  return {stream.Data().begin(), stream.Data().end()};
}

inline std::vector<std::uint8_t> Written(TPNGPicture& picture) {
  TMemoryStream stream;
  picture.WritePng(stream);
  return {stream.Data().begin(), stream.Data().end()};
}

// The chunk types of a picture in list order, e.g. "IHDR IDAT IEND".
inline std::string Order(const TPNGPicture& picture) {
  std::string text;
  for (TChunk* chunk : picture.Chunks.Items()) text += (text.empty() ? "" : " ") + std::string(chunk->Name());
  return text;
}

}  // namespace zarquex::testing
