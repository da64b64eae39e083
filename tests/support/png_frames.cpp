/*
 * Splits PNG bytes into chunk frames, joins the IDAT data and inflates it with zlib. The frames
 * from ReadChunkFrames are the input of JoinIdatRun, whose chunk sizes can go to IdatSizeFault and
 * whose joined stream can go to Inflate. The parsing steps report a fault as text beside whatever
 * they gathered before it, so a caller must look at the error before relying on the data.
 */
#include "tests/support/png_frames.h"

#include <zlib.h>

#include <algorithm>

namespace zarquex::testsupport {

namespace {

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Widened before the shift, since a byte would otherwise be promoted to a signed int and a value
  // of 0x80 or more would not fit after 24 places.
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         bytes[at + 3];
}

void AppendBigEndian32(TBytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

}  // namespace

TChunkFrames ReadChunkFrames(std::span<const std::uint8_t> bytes, std::size_t offset) {
  TChunkFrames result;
  for (std::size_t at = offset; at < bytes.size();) {
    // Length, type and CRC take 4 bytes each, so even a frame without data needs 12.
    if (bytes.size() - at < 12) {
      result.Error = "a chunk frame is cut short";
      break;
    }
    const std::uint32_t length = BigEndian32(bytes, at);
    // Compares with what is left instead of adding to `at`, so a huge length cannot overflow. The
    // check above keeps the subtraction from wrapping.
    if (bytes.size() - at - 12 < length) {
      result.Error = "a chunk runs past the end";
      break;
    }
    const auto typeAndData = bytes.subspan(at + 4, 4 + std::size_t{length});
    TChunkFrame frame;
    frame.Type.assign(reinterpret_cast<const char*>(typeAndData.data()), 4);
    frame.Data.assign(typeAndData.begin() + 4, typeAndData.end());
    // The CRC covers type and data but not the length. With 5 data bytes the type is at 4 to 7,
    // the data at 8 to 12 and the CRC at 13 to 16. A mismatch is only recorded, and reading goes
    // on.
    frame.CrcMatches = Crc(typeAndData) == BigEndian32(bytes, at + 8 + length);
    result.Frames.push_back(std::move(frame));
    at += 12 + std::size_t{length};
  }
  return result;
}

TBytes FrameData(std::span<const std::uint8_t> bytes) {
  TChunkFrames frames = ReadChunkFrames(bytes, 0);
  // A single frame that carries no data gives the same empty result as a fault.
  return frames.Error.empty() && frames.Frames.size() == 1 ? std::move(frames.Frames[0].Data) : TBytes{};
}

TBytes MakeChunkFrame(const std::string& type, std::span<const std::uint8_t> data) {
  TBytes frame;
  // Room for the whole frame at once; growing from nothing push by push also
  // makes GCC 12 at -O3 see writes into an empty buffer.
  frame.reserve(12 + type.size() + data.size());
  AppendBigEndian32(frame, static_cast<std::uint32_t>(data.size()));
  frame.insert(frame.end(), type.begin(), type.end());
  frame.insert(frame.end(), data.begin(), data.end());
  // Must follow both inserts, because it sums everything after the 4 length bytes.
  AppendBigEndian32(frame, Crc(std::span(frame).subspan(4)));
  return frame;
}

TIdatRun JoinIdatRun(const std::vector<TChunkFrame>& frames) {
  TIdatRun run;
  // An index equal to the frame count means that no IDAT was found.
  std::size_t first = frames.size(), last = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].Type == "IDAT") {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first == frames.size()) {
    run.Error = "no IDAT chunk";
    return run;
  }
  // Walks every frame between the first and last IDAT, so a different chunk in the middle shows up
  // as a gap in the run.
  for (std::size_t i = first; i <= last; ++i) {
    const TChunkFrame& frame = frames[i];
    const char* fault = frame.Type != "IDAT" ? "IDAT chunks are not consecutive"
                        : frame.Data.empty() ? "empty IDAT chunk"
                        : !frame.CrcMatches  ? "bad CRC in an IDAT chunk"
                                             : nullptr;
    if (fault != nullptr) {
      run.Error = fault + (" (chunk " + std::to_string(run.ChunkSizes.size()) + ")");
      return run;
    }
    run.ChunkSizes.push_back(frame.Data.size());
    run.Stream.insert(run.Stream.end(), frame.Data.begin(), frame.Data.end());
  }
  return run;
}

std::string IdatSizeFault(const TIdatRun& run, std::size_t chunkSize) {
  for (std::size_t i = 0; i < run.ChunkSizes.size(); ++i) {
    const std::size_t size = run.ChunkSizes[i];
    const bool last = i + 1 == run.ChunkSizes.size();
    // With a chunk size of 8192, a stream of 20000 bytes must come as 8192, 8192 and 3616.
    if (last ? (size == 0 || size > chunkSize) : size != chunkSize) {
      return "IDAT chunk " + std::to_string(i) + " of " + std::to_string(run.ChunkSizes.size()) + " holds " +
             std::to_string(size) + " bytes";
    }
  }
  return run.ChunkSizes.empty() ? "no IDAT chunk" : "";
}

TInflated Inflate(std::span<const std::uint8_t> stream, std::size_t limit) {
  TInflated result;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    result.Error = "inflateInit failed";
    return result;
  }
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::uint8_t buffer[16384];
  int status = Z_OK;
  // A cut stream shows one round late: the call that uses up the input can still return Z_OK, and
  // the next one makes no progress and returns Z_BUF_ERROR.
  while (status == Z_OK) {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - z.avail_out;
    // Tested before appending, so the data kept never exceeds the limit.
    if (result.Data.size() + produced > limit) {
      result.Error = "more than " + std::to_string(limit) + " bytes";
      break;
    }
    result.Data.insert(result.Data.end(), buffer, buffer + produced);
  }
  if (result.Error.empty() && status == Z_BUF_ERROR) result.Error = "the stream ends early";
  if (result.Error.empty() && status != Z_STREAM_END) {
    result.Error = z.msg != nullptr ? z.msg : "inflate " + std::to_string(status);
  }
  if (status == Z_STREAM_END && z.avail_in != 0) result.Error = "bytes after the end of the zlib stream";
  result.Complete = result.Error.empty() && status == Z_STREAM_END;
  inflateEnd(&z);
  return result;
}

}  // namespace zarquex::testsupport
