// PNG files taken apart independently of the encoder: chunk frames with
// their CRCs checked by zlib's crc32, the run of IDAT chunks and the zlib
// stream it carries, and zlib's inflate. Free of GoogleTest, so that the
// fuzz targets use the same parser as the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace zarquex::testsupport {

using TBytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

struct TChunkFrame {
  std::string Type;
  TBytes Data;
  bool CrcMatches = false;
};

struct TChunkFrames {
  std::vector<TChunkFrame> Frames;  // every whole frame, in file order
  std::string Error;                // why the bytes do not end with a whole frame; empty when they do
};

// The frames from `offset` to the end of `bytes` (8 skips the signature).
TChunkFrames ReadChunkFrames(std::span<const std::uint8_t> bytes, std::size_t offset = 8);

// The data of the one whole frame that `bytes` must consist of; empty otherwise.
TBytes FrameData(std::span<const std::uint8_t> bytes);

// A chunk frame made by hand: length, type, data, CRC.
TBytes MakeChunkFrame(const std::string& type, std::span<const std::uint8_t> data);

struct TIdatRun {
  std::vector<std::size_t> ChunkSizes;
  TBytes Stream;      // the chunks' data joined: the zlib stream
  std::string Error;  // the first fault found; empty when none
};

// The IDAT chunks among `frames`, which must form one consecutive run of
// non-empty chunks with matching CRCs.
TIdatRun JoinIdatRun(const std::vector<TChunkFrame>& frames);

// Why the run's chunk sizes break the rule "every chunk `chunkSize` bytes,
// the last 1 to `chunkSize`"; empty when they keep it.
std::string IdatSizeFault(const TIdatRun& run, std::size_t chunkSize);

struct TInflated {
  TBytes Data;
  bool Complete = false;  // one zlib stream, its checksum good, ending exactly at the input's end
  std::string Error;      // zlib's message, or what else went wrong
};

// Inflates `stream`; gives up (not Complete) once more than `limit` bytes come out.
TInflated Inflate(std::span<const std::uint8_t> stream, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace zarquex::testsupport
