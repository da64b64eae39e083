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
  std::vector<std::uint8_t> compressed;
  const auto* textBytes = reinterpret_cast<const std::uint8_t*>(Text.data());
  std::string error;
  if (!DeflateText({textBytes, Text.size()}, level, compressed, &error)) {
    destination.Fail(error);
    return false;
  }

  SetDataSize(static_cast<std::uint32_t>(Keyword.size() + 2 + compressed.size()));
  auto data = Data();
  std::fill(data.begin(), data.end(), std::uint8_t{0});
  std::copy(Keyword.begin(), Keyword.end(), data.begin());
  data[Keyword.size() + 1] = 0;  // compression method: deflate
  std::copy(compressed.begin(), compressed.end(), data.begin() + static_cast<std::ptrdiff_t>(Keyword.size() + 2));
  return WriteFrame(destination);
}

bool DeflateText(std::span<const std::uint8_t> bytes, int level, std::vector<std::uint8_t>& compressed,
                 std::string* error) {
  compressed.clear();
  z_stream stream{};
  int result = OpenDeflateStream(stream, level, 15);
  if (result != Z_OK) {
    if (error != nullptr) *error = ZlibCause(stream, result);
    return false;
  }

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
      if (error != nullptr) *error = ZlibCause(stream, result);
      deflateEnd(&stream);
      compressed.clear();
      return false;
    }
    compressed.insert(compressed.end(), work, work + (sizeof work - stream.avail_out));
  } while (result != Z_STREAM_END);
  deflateEnd(&stream);
  return true;
}

}  // namespace zarquex
