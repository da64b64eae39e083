#include "pngwriter/textchunks.h"

#include <algorithm>
#include <limits>

#include <zlib.h>

#include "deflate/deflate.h"
#include "pngwriter/picture.h"

namespace zarquex {

const TChunkClass TChunktEXt::kClass{TChunktEXt::kType, &TChunk::kClass, &CreateChunkOf<TChunktEXt>};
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
  std::fill(data.begin(), data.end(), std::uint8_t{0});
  std::copy(Keyword.begin(), Keyword.end(), data.begin());
  std::copy(Text.begin(), Text.end(), data.begin() + static_cast<std::ptrdiff_t>(Keyword.size() + 1));
  return WriteFrame(destination);
}

bool TChunkzTXt::WriteChunk(TStream& destination) {
  if (Text.empty()) Text.push_back(' ');
  const int level = ZlibLevel(Owner() != nullptr ? Owner()->DeflateLevel : TPNGPicture::kDefaultDeflateLevel);
  const auto* textBytes = reinterpret_cast<const std::uint8_t*>(Text.data());
  const TResult<std::vector<std::uint8_t>> deflated = DeflateText({textBytes, Text.size()}, level);
  if (!deflated) {
    destination.Fail(deflated.Cause());
    return false;
  }
  const std::vector<std::uint8_t>& compressed = *deflated;

  SetDataSize(static_cast<std::uint32_t>(Keyword.size() + 2 + compressed.size()));
  auto data = Data();
  std::fill(data.begin(), data.end(), std::uint8_t{0});
  std::copy(Keyword.begin(), Keyword.end(), data.begin());
  data[Keyword.size() + 1] = 0;  // compression method: deflate
  std::copy(compressed.begin(), compressed.end(), data.begin() + static_cast<std::ptrdiff_t>(Keyword.size() + 2));
  return WriteFrame(destination);
}

TResult<std::vector<std::uint8_t>> DeflateText(std::span<const std::uint8_t> bytes, int level) {
  std::vector<std::uint8_t> compressed;
  z_stream stream{};
  int result = OpenDeflateStream(stream, level, 15);
  if (result != Z_OK) return Failure(ZlibCause(stream, result));

  // zlib counts in 32 bits; longer input goes in slices, and the output
  // grows by what each call leaves behind.
  constexpr std::size_t kSlice = std::numeric_limits<uInt>::max();
  std::size_t fed = 0;
  std::uint8_t work[4096];
  do {
    if (stream.avail_in == 0 && fed < bytes.size()) {
      const std::size_t slice = std::min(kSlice, bytes.size() - fed);
      stream.next_in = const_cast<Bytef*>(bytes.data() + fed);
      stream.avail_in = static_cast<uInt>(slice);
      fed += slice;
    }
    stream.next_out = work;
    stream.avail_out = sizeof work;
    result = deflate(&stream, fed == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    if (result < 0 && result != Z_BUF_ERROR) {
      std::string cause = ZlibCause(stream, result);
      deflateEnd(&stream);
      return Failure(std::move(cause));
    }
    compressed.insert(compressed.end(), work, work + (sizeof work - stream.avail_out));
  } while (result != Z_STREAM_END);
  deflateEnd(&stream);
  return compressed;
}

}  // namespace zarquex
