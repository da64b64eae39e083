/*
 * Walks a run of bytes frame by frame (length, type, data, CRC) and unpacks zlib data. FrameData
 * builds on SplitFrames. Damaged input shows in the results, as a "<short>" frame or a false
 * completeness flag.
 */
#include "tests/pngwriter/png_chunks.h"

#include <zlib.h>

namespace zarquex::testing {

namespace {

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

}  // namespace

std::vector<TFrame> SplitFrames(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::vector<TFrame> frames;
  std::size_t at = offset;
  while (at < bytes.size()) {
    // A frame has 12 bytes besides its data. Testing for them first keeps the length read in
    // bounds and the second subtraction from wrapping.
    if (bytes.size() - at < 12 || bytes.size() - at - 12 < BigEndian32(bytes, at)) {
      frames.push_back({"<short>", {}, false});
      break;
    }
    const std::uint32_t length = BigEndian32(bytes, at);
    TFrame frame;
    frame.Type.assign(reinterpret_cast<const char*>(bytes.data() + at + 4), 4);
    frame.Data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    // The CRC covers type and data but not the length, hence the start at at + 4.
    const uLong crc = crc32(0, bytes.data() + at + 4, 4 + length);
    frame.CrcMatches = crc == BigEndian32(bytes, at + 8 + length);
    frames.push_back(std::move(frame));
    at += 12 + length;
  }
  return frames;
}

std::vector<std::uint8_t> FrameData(std::span<const std::uint8_t> bytes) {
  const auto frames = SplitFrames(bytes, 0);
  // Several frames give an empty result, and so does a lone "<short>" one.
  return frames.size() == 1 ? frames[0].Data : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> Inflate(std::span<const std::uint8_t> zlibStream, bool* complete) {
  std::vector<std::uint8_t> out;
  z_stream stream{};
  inflateInit(&stream);
  stream.next_in = const_cast<Bytef*>(zlibStream.data());
  stream.avail_in = static_cast<uInt>(zlibStream.size());
  int result = Z_OK;
  std::uint8_t buffer[1024];
  while (result == Z_OK) {
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    // Input used up with room left in the buffer means the stream was cut short; result stays Z_OK
    // and so counts as incomplete.
    if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  if (complete != nullptr) *complete = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return out;
}

}  // namespace zarquex::testing
