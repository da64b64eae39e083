// The tile-map encoder behind the block deflater: whatever the bytes, the
// scanline layout it is told, the block size, chunk size and feeding
// pattern, the IDAT run is well framed, its chunks are full but the last,
// it inflates to exactly the bytes fed, and one thread writes the same
// bytes as three.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "pngwriter/deflate_blocks.h"
#include "tests/support/png_frames.h"

using namespace zarquex;

namespace {

// Enough to cross the 32 KiB window many times over, and for runs longer
// than a match many times over.
constexpr std::size_t kMaxData = 1u << 18;
constexpr std::size_t kMaxBlocks = 256;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_tile_deflate: %s\n", what.c_str());
  std::abort();
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, const fuzz::TTileDeflateInput& input,
                                  unsigned threads) {
  TBlockCoder coder;
  coder.Engine = TDeflateEngine::TileMap;
  coder.Layout.LineSize = input.LineSize;
  coder.Layout.GridStride = input.GridStride;
  TMemoryStream stream;
  {
    TBlockDeflater deflater(stream, 9, input.ChunkSize, threads, input.BlockSize, coder);
    std::size_t piece = input.FirstPiece;
    for (std::size_t pos = 0; pos < data.size();) {
      const std::size_t n = std::min(data.size() - pos, piece);
      deflater.Feed(data.subspan(pos, n));
      pos += n;
      piece = 1 + (piece * input.PieceFactor) % 7001;
    }
    deflater.Finish();
  }
  if (stream.Failed()) Fail("the deflater failed: " + stream.Error());
  return {stream.Data().begin(), stream.Data().end()};
}

std::vector<std::uint8_t> UnframeIdat(const std::vector<std::uint8_t>& run, std::uint32_t chunkSize) {
  const testsupport::TChunkFrames frames = testsupport::ReadChunkFrames(run, 0);
  if (!frames.Error.empty()) Fail(frames.Error);
  for (const testsupport::TChunkFrame& frame : frames.Frames) {
    if (frame.Type != "IDAT") Fail("a chunk that is not IDAT");
  }
  testsupport::TIdatRun idat = testsupport::JoinIdatRun(frames.Frames);
  if (!idat.Error.empty()) Fail(idat.Error);
  const std::string sizes = testsupport::IdatSizeFault(idat, chunkSize);
  if (!sizes.empty()) Fail(sizes);
  return std::move(idat.Stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length) {
  const fuzz::TTileDeflateInput input = fuzz::TTileDeflateInput::Parse({bytes, length});
  std::vector<std::uint8_t> data;
  for (unsigned i = 0; i < input.Repeats && data.size() + input.Data.size() <= kMaxData; ++i) {
    data.insert(data.end(), input.Data.begin(), input.Data.end());
  }
  data.resize(std::min(data.size(), input.BlockSize * kMaxBlocks));

  const std::vector<std::uint8_t> run = Deflate(data, input, input.Threads);
  const std::vector<std::uint8_t> stream = UnframeIdat(run, input.ChunkSize);
  testsupport::TInflated inflated = testsupport::Inflate(stream, data.size());
  if (!inflated.Complete) Fail("not one complete zlib stream: " + inflated.Error);
  if (inflated.Data != data) Fail(std::to_string(data.size()) + " bytes did not come back");
  // Never more than stored blocks would take: 5 bytes a block of at most
  // 65,535, and per deflater block its own framing and the zlib wrapper.
  const std::size_t blocks = data.empty() ? 1 : (data.size() + input.BlockSize - 1) / input.BlockSize;
  const std::size_t bound = data.size() + 5 * (data.size() / 65535 + 1) + 16 * blocks + 6;
  if (stream.size() > bound) Fail(std::to_string(stream.size()) + " bytes for " + std::to_string(data.size()));
  const unsigned other = input.Threads == 3 ? 1 : 3;
  if (Deflate(data, input, other) != run) Fail("the bytes depend on the number of threads");
  return 0;
}
