// What the deflate fuzz targets share: the data they build from an input,
// the deflater fed in pieces of changing sizes, and the checks on the IDAT
// run it writes. A fault ends the run with a line naming the target.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "deflate/deflate_blocks.h"
#include "pngwriter/idat_chunker.h"
#include "tests/support/png_frames.h"

namespace zarquex::fuzz {

[[noreturn]] inline void Fail(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

// The input's bytes repeated as often as it asks, within maxData bytes and
// maxBlocks of its blocks.
template <class TInput>
std::vector<std::uint8_t> RepeatedData(const TInput& input, std::size_t maxData, std::size_t maxBlocks) {
  std::vector<std::uint8_t> data;
  for (unsigned i = 0; i < input.Repeats && data.size() + input.Data.size() <= maxData; ++i) {
    data.insert(data.end(), input.Data.begin(), input.Data.end());
  }
  data.resize(std::min(data.size(), input.BlockSize * maxBlocks));
  return data;
}

// Feeds `data` in the input's pieces and finishes: the first FirstPiece
// bytes, then 1 + (previous x PieceFactor) mod 7001 at a time.
template <class TInput>
void FeedInPieces(TBlockDeflater& deflater, std::span<const std::uint8_t> data, const TInput& input) {
  std::size_t piece = input.FirstPiece;
  for (std::size_t pos = 0; pos < data.size();) {
    const std::size_t n = std::min(data.size() - pos, piece);
    deflater.Feed(data.subspan(pos, n));
    pos += n;
    piece = 1 + (piece * input.PieceFactor) % 7001;
  }
  deflater.Finish();
}

// The zlib stream carried by a run of IDAT chunks, after checking the
// framing: nothing but IDAT, every chunk chunkSize bytes but the last.
inline std::vector<std::uint8_t> UnframeIdat(const char* target, const std::vector<std::uint8_t>& run,
                                             std::uint32_t chunkSize) {
  const testsupport::TChunkFrames frames = testsupport::ReadChunkFrames(run, 0);
  if (!frames.Error.empty()) Fail(target, frames.Error);
  for (const testsupport::TChunkFrame& frame : frames.Frames) {
    if (frame.Type != "IDAT") Fail(target, "a chunk that is not IDAT");
  }
  testsupport::TIdatRun idat = testsupport::JoinIdatRun(frames.Frames);
  if (!idat.Error.empty()) Fail(target, idat.Error);
  const std::string sizes = testsupport::IdatSizeFault(idat, chunkSize);
  if (!sizes.empty()) Fail(target, sizes);
  return std::move(idat.Stream);
}

// Inflates one complete zlib stream and checks that it gives back `data`.
inline void ExpectInflatesTo(const char* target, const std::vector<std::uint8_t>& stream,
                             const std::vector<std::uint8_t>& data) {
  const testsupport::TInflated inflated = testsupport::Inflate(stream, data.size());
  if (!inflated.Complete) Fail(target, "not one complete zlib stream: " + inflated.Error);
  if (inflated.Data != data) Fail(target, std::to_string(data.size()) + " bytes did not come back");
}

}  // namespace zarquex::fuzz
