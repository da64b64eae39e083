// The block-parallel deflate on its own, with blocks small enough that a
// short input crosses many of them: whatever the bytes, block size, chunk
// size, level and feeding pattern, the IDAT run is well framed, its chunks
// are full but the last, it inflates to exactly the bytes fed, and one
// thread writes the same bytes as several.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "pngwriter/deflate_blocks.h"
#include "tests/support/png_frames.h"

using namespace zarquex;

namespace {

// Enough to cross the 32 KiB window many times over with small blocks. Each
// block copies the window before it, so the block count is held down too.
constexpr std::size_t kMaxData = 1u << 17;
constexpr std::size_t kMaxBlocks = 256;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_block_deflate: %s\n", what.c_str());
  std::abort();
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, const fuzz::TBlockDeflateInput& input,
                                  unsigned threads) {
  TMemoryStream stream;
  {
    TBlockDeflater deflater(stream, input.Level, input.ChunkSize, threads, input.BlockSize);
    std::size_t piece = input.FirstPiece;
    for (std::size_t pos = 0; pos < data.size();) {
      const std::size_t n = std::min(data.size() - pos, piece);
      deflater.Feed(data.subspan(pos, n));
      pos += n;
      piece = 1 + (piece * input.PieceFactor) % 7001;
    }
    deflater.Finish();
  }
  return {stream.Data().begin(), stream.Data().end()};
}

// The zlib stream carried by a run of IDAT chunks, checking the framing.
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

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream, std::size_t expected) {
  testsupport::TInflated inflated = testsupport::Inflate(stream, expected);
  if (!inflated.Complete) Fail("not one complete zlib stream: " + inflated.Error);
  return std::move(inflated.Data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length) {
  const fuzz::TBlockDeflateInput input = fuzz::TBlockDeflateInput::Parse({bytes, length});
  std::vector<std::uint8_t> data;
  for (unsigned i = 0; i < input.Repeats && data.size() + input.Data.size() <= kMaxData; ++i) {
    data.insert(data.end(), input.Data.begin(), input.Data.end());
  }
  data.resize(std::min(data.size(), input.BlockSize * kMaxBlocks));

  const std::vector<std::uint8_t> run = Deflate(data, input, input.Threads);
  if (Inflate(UnframeIdat(run, input.ChunkSize), data.size()) != data) {
    Fail(std::to_string(data.size()) + " bytes did not come back");
  }
  if (input.Threads != 1 && Deflate(data, input, 1) != run) Fail("the bytes depend on the number of threads");
  return 0;
}
