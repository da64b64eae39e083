// Chunk frames as the fuzz targets check them, independently of the
// encoder: CRCs by zlib's crc32, the IDAT run by its rules.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/byteorder.h"

namespace zarquex::fuzz {

struct TChunkFrame {
  std::string Type;
  std::span<const std::uint8_t> Data;
};

// Reads chunk frames from `start` to the end of `bytes`; false with the
// cause in `error` on a cut frame or a wrong CRC.
inline bool ReadChunkFrames(std::span<const std::uint8_t> bytes, std::size_t start, std::vector<TChunkFrame>& frames,
                            std::string& error) {
  for (std::size_t at = start; at < bytes.size();) {
    if (bytes.size() - at < 12) {
      error = "a chunk frame is cut short";
      return false;
    }
    const std::uint32_t length = ReadBE32(bytes, at);
    if (bytes.size() - at - 12 < length) {
      error = "a chunk runs past the end";
      return false;
    }
    const auto typeAndData = bytes.subspan(at + 4, 4 + std::size_t{length});
    const auto crc = static_cast<std::uint32_t>(crc32(0, typeAndData.data(), static_cast<uInt>(typeAndData.size())));
    if (crc != ReadBE32(bytes, at + 8 + length)) {
      error = "bad CRC in a chunk";
      return false;
    }
    frames.push_back({std::string(reinterpret_cast<const char*>(typeAndData.data()), 4), typeAndData.subspan(4)});
    at += 12 + std::size_t{length};
  }
  return true;
}

// The zlib stream carried by the frames' IDAT chunks: one consecutive run,
// none empty, all but the last exactly `chunkSize` bytes, the last no
// longer. False with the cause in `error` otherwise.
inline bool JoinIdatRun(const std::vector<TChunkFrame>& frames, std::uint32_t chunkSize, std::vector<std::uint8_t>& stream,
                        std::string& error) {
  std::size_t first = frames.size(), last = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].Type == "IDAT") {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first == frames.size()) {
    error = "no IDAT chunk";
    return false;
  }
  for (std::size_t i = first; i <= last; ++i) {
    const std::size_t length = frames[i].Data.size();
    const char* fault = frames[i].Type != "IDAT"             ? "IDAT chunks are not consecutive"
                        : length == 0                        ? "empty IDAT chunk"
                        : i < last && length != chunkSize    ? "IDAT chunk of the wrong size"
                        : length > chunkSize                 ? "last IDAT chunk too long"
                                                             : nullptr;
    if (fault != nullptr) {
      error = fault;
      return false;
    }
    stream.insert(stream.end(), frames[i].Data.begin(), frames[i].Data.end());
  }
  return true;
}

}  // namespace zarquex::fuzz
