/*
 * Lays out a keyword and a text as the data of one chunk, plain or deflated by zlib. Both writers
 * set the data size, clear the buffer, copy the parts in and leave the framing to WriteFrame.
 */
#include "pngwriter/textchunks.h"

#include <algorithm>

#include <zlib.h>

#include "deflate/deflate.h"
#include "pngwriter/picture.h"

namespace zarquex {

const TChunkClass TChunktEXt::kClass{TChunktEXt::kType, &TChunk::kClass, &CreateChunkOf<TChunktEXt>};
// Naming TChunktEXt as the parent class lets the ChunkCast in CopyFrom take a zTXt chunk as well.
const TChunkClass TChunkzTXt::kClass{TChunkzTXt::kType, &TChunktEXt::kClass, &CreateChunkOf<TChunkzTXt>};

void TChunktEXt::CopyFrom(const TChunk& other) {
  if (const auto* source = ChunkCast<TChunktEXt>(&other)) {
    Keyword = source->Keyword;
    Text = source->Text;
  }
}

bool TChunktEXt::WriteChunk(TStream& destination) {
  SetDataSize(static_cast<std::uint32_t>(Keyword.size() + 1 + Text.size()));
  auto data = Data();
  // The zeros supply the separator: with a keyword of 5 bytes and a text of 2, the size is 8, byte
  // 5 stays 0 and the text starts at 6.
  std::fill(data.begin(), data.end(), std::uint8_t{0});
  std::copy(Keyword.begin(), Keyword.end(), data.begin());
  std::copy(Text.begin(), Text.end(), data.begin() + static_cast<std::ptrdiff_t>(Keyword.size() + 1));
  return WriteFrame(destination);
}

bool TChunkzTXt::WriteChunk(TStream& destination) {
  if (Text.empty()) Text.push_back(' ');
  const int level = ZlibLevel(Owner() != nullptr ? Owner()->DeflateLevel : TPNGPicture::kDefaultDeflateLevel);
  const auto* textBytes = reinterpret_cast<const std::uint8_t*>(Text.data());
  // Deflating comes before SetDataSize because the chunk's size depends on the compressed length.
  const TResult<std::vector<std::uint8_t>> deflated = ZlibCompressed({textBytes, Text.size()}, level);
  if (!deflated) {
    destination.Fail(deflated.Cause());
    return false;
  }
  const std::vector<std::uint8_t>& compressed = *deflated;

  // The 2 counts the separator and the compression method byte.
  SetDataSize(static_cast<std::uint32_t>(Keyword.size() + 2 + compressed.size()));
  auto data = Data();
  std::fill(data.begin(), data.end(), std::uint8_t{0});
  std::copy(Keyword.begin(), Keyword.end(), data.begin());
  data[Keyword.size() + 1] = 0;  // compression method: deflate
  std::copy(compressed.begin(), compressed.end(), data.begin() + static_cast<std::ptrdiff_t>(Keyword.size() + 2));
  return WriteFrame(destination);
}

}  // namespace zarquex
