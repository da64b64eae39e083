// The block-parallel deflate on its own, with blocks small enough that a
// short input crosses many of them: whatever the bytes, block size, chunk
// size, level and feeding pattern, the IDAT run is well framed, its chunks
// are full but the last, it inflates to exactly the bytes fed, and one
// thread writes the same bytes as several.
#include "deflate_checks.h"
#include "fuzz_input.h"

using namespace zarquex;

namespace {

constexpr const char* kTarget = "fuzz_block_deflate";
// Enough to cross the 32 KiB window many times over with small blocks. Each
// block copies the window before it, so the block count is held down too.
constexpr std::size_t kMaxData = 1u << 17;
constexpr std::size_t kMaxBlocks = 256;

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, const fuzz::TBlockDeflateInput& input,
                                  unsigned threads) {
  TMemoryStream stream;
  {
    TIdatChunker chunker(stream, input.ChunkSize);
    TBlockDeflater deflater(stream, input.Level, chunker, threads, input.BlockSize);
    fuzz::FeedInPieces(deflater, data, input);
  }
  return {stream.Data().begin(), stream.Data().end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t length) {
  const fuzz::TBlockDeflateInput input = fuzz::TBlockDeflateInput::Parse({bytes, length});
  const std::vector<std::uint8_t> data = fuzz::RepeatedData(input, kMaxData, kMaxBlocks);
  const std::vector<std::uint8_t> run = Deflate(data, input, input.Threads);
  fuzz::ExpectInflatesTo(kTarget, fuzz::UnframeIdat(kTarget, run, input.ChunkSize), data);
  if (input.Threads != 1 && Deflate(data, input, 1) != run) {
    fuzz::Fail(kTarget, "the bytes depend on the number of threads");
  }
  return 0;
}
