// The tile-map encoder behind the block deflater: whatever the bytes, the
// scanline layout it is told, the block size, chunk size and feeding
// pattern, the IDAT run is well framed, its chunks are full but the last,
// it inflates to exactly the bytes fed, it is never much larger than
// stored blocks, and one thread writes the same bytes as three.
#include <algorithm>

#include "deflate/tile_deflate.h"
#include "deflate_checks.h"
#include "fuzz_input.h"

using namespace zarquex;

namespace {

constexpr const char* kTarget = "fuzz_tile_deflate";
// Enough to cross the 32 KiB window many times over, and for runs longer
// than a match many times over.
constexpr std::size_t kMaxData = 1u << 18;
constexpr std::size_t kMaxBlocks = 256;

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, const fuzz::TTileDeflateInput& input,
                                  unsigned threads) {
  TBlockCoder coder;
  coder.Engine = TDeflateEngine::TileMap;
  coder.Layout.LineSize = input.LineSize;
  coder.Layout.GridStride = input.GridStride;
  coder.Layout.Parse = input.Parsing;
  TMemoryStream stream;
  {
    TIdatChunker chunker(stream, input.ChunkSize);
    TBlockDeflater deflater(stream, 9, chunker, threads, input.BlockSize, coder);
    fuzz::FeedInPieces(deflater, data, input);
  }
  if (stream.Failed()) fuzz::Fail(kTarget, "the deflater failed: " + stream.Error());
  return {stream.Data().begin(), stream.Data().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length) {
  const fuzz::TTileDeflateInput input = fuzz::TTileDeflateInput::Parse({bytes, length});
  const std::vector<std::uint8_t> data = fuzz::RepeatedData(input, kMaxData, kMaxBlocks);
  const std::vector<std::uint8_t> run = Deflate(data, input, input.Threads);
  const std::vector<std::uint8_t> stream = fuzz::UnframeIdat(kTarget, run, input.ChunkSize);
  fuzz::ExpectInflatesTo(kTarget, stream, data);
  // Never more than stored blocks would take: each deflater block's own
  // bound, and the zlib wrapper.
  std::size_t bound = 6;
  std::size_t at = 0;
  do {
    const std::size_t block = std::min(input.BlockSize, data.size() - at);
    bound += TileDeflateBound(block);
    at += block;
  } while (at < data.size());
  if (stream.size() > bound) {
    fuzz::Fail(kTarget, std::to_string(stream.size()) + " bytes for " + std::to_string(data.size()));
  }
  const unsigned other = input.Threads == 3 ? 1 : 3;
  if (Deflate(data, input, other) != run) fuzz::Fail(kTarget, "the bytes depend on the number of threads");
  return 0;
}
