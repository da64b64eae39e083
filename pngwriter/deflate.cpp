/*
 * Compresses a byte stream with zlib and cuts the output into IDAT chunks. StartDeflate comes
 * first, then any number of FeedDeflate calls, then FinishDeflate; EndDeflate may come at any
 * point. All of them share the context, whose ChunkBuffer is zlib's output area and is sent out
 * whenever it is full. Errors are recorded in the destination, and once it has failed, feeding and
 * finishing do nothing.
 */
#include "pngwriter/deflate.h"

#include <algorithm>
#include <climits>

#include "platform/byteorder.h"
#include "platform/faults.h"
#include "pngwriter/crc.h"

namespace zarquex {

bool EmitIdatChunk(TStream& destination, const std::uint8_t* data, std::uint32_t count) {
  static constexpr std::uint8_t kType[4] = {'I', 'D', 'A', 'T'};
  std::uint8_t length[4];
  StoreBE32(length, count);
  std::uint32_t crc = AddToCrc(0xFFFFFFFFu, kType, 4);
  crc = ~AddToCrc(crc, data, static_cast<std::ptrdiff_t>(count));
  std::uint8_t crcBytes[4];
  StoreBE32(crcBytes, crc);
  return destination.WriteAll(length, 4) && destination.WriteAll(kType, 4) && destination.WriteAll(data, count) &&
         destination.WriteAll(crcBytes, 4);
}

// Levels above 9 are capped, so 12 gives 9.
int ZlibLevel(unsigned deflateLevel) { return static_cast<int>(std::min(deflateLevel, 9u)); }

// A positive windowBits gives a stream with zlib header and trailer; a negative one, such as -15,
// gives raw deflate without them.
int OpenDeflateStream(z_stream& stream, int level, int windowBits) {
  stream = z_stream{};  // zero: zlib's default allocator
  if (FileFaultInjected(FileOp::ZlibStart)) return Z_MEM_ERROR;
  return deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
}

// zlib's own message comes first; it is null after an injected fault, because the stream was just
// zeroed, and the result code then decides.
std::string ZlibCause(const z_stream& stream, int result) {
  if (stream.msg != nullptr) return std::string("deflate: ") + stream.msg;
  if (result == Z_MEM_ERROR) return "out of memory";
  return std::string("deflate: ") + zError(result);
}

std::uint16_t ZlibHeaderFor(int level) {
  // zlib's own rule for the FLEVEL bits of a stream with a 32 KiB window.
  unsigned levelFlags = 3;
  if (level < 2) {
    levelFlags = 0;
  } else if (level < 6) {
    levelFlags = 1;
  } else if (level == 6) {
    levelFlags = 2;
  }
  // The high byte is 0x78: method 8, and 7 for the 32 KiB window. The sum below makes the whole a
  // multiple of 31, as the zlib format demands. Level 6 gives 0x7880, or 30848, with remainder 3;
  // adding 28 yields 0x789C.
  unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8;
  header |= levelFlags << 6;
  header += 31 - header % 31;
  return static_cast<std::uint16_t>(header);
}

TDeflateContext::~TDeflateContext() { EndDeflate(*this); }

namespace {

// zlib keeps a raw pointer into ChunkBuffer, so the buffer must not be resized while the stream is
// in use.
void ResetOutput(TDeflateContext& context) {
  context.Stream.next_out = context.ChunkBuffer.data();
  context.Stream.avail_out = static_cast<uInt>(context.ChunkBuffer.size());
}

bool EmitPending(TDeflateContext& context) {
  const auto used = static_cast<std::uint32_t>(context.ChunkBuffer.size() - context.Stream.avail_out);
  const bool written = EmitIdatChunk(*context.Destination, context.ChunkBuffer.data(), used);
  ResetOutput(context);
  return written;
}

// A context goes on only while its zlib stream is open and its destination
// has not failed; either failing ends the work of the whole save.
bool Working(const TDeflateContext& context) { return context.Open && !context.Destination->Failed(); }

void FailDeflate(TDeflateContext& context, int result) {
  // The cause is read from the stream before the stream is released.
  context.Destination->Fail(ZlibCause(context.Stream, result));
  EndDeflate(context);
}

}  // namespace

void StartDeflate(TStream& destination, int level, std::int32_t chunkSize, TDeflateContext& context) {
  // Releases an earlier stream, so a context can be started again.
  EndDeflate(context);
  context.Destination = &destination;
  const int result = OpenDeflateStream(context.Stream, level, 15);
  if (result != Z_OK) {
    destination.Fail(ZlibCause(context.Stream, result));
    return;
  }
  // Set before the buffer is allocated, so that the destructor still releases zlib's state if the
  // allocation throws.
  context.Open = true;
  context.ChunkBuffer.assign(static_cast<std::size_t>(std::max(chunkSize, 1)), 0);
  ResetOutput(context);
}

void FeedDeflate(TDeflateContext& context, const std::uint8_t* bytes, std::size_t count) {
  if (context.Destination == nullptr || !Working(context)) return;
  z_stream& stream = context.Stream;
  while (count > 0) {
    // avail_in is a uInt, so larger inputs go in by parts.
    const auto part = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = part;
    while (stream.avail_in > 0) {
      const int result = deflate(&stream, Z_NO_FLUSH);
      // Emptying a full buffer at once gives the next deflate call room to write. Z_BUF_ERROR only
      // means that no progress was possible, so it is not treated as a failure.
      if (stream.avail_out == 0 && !EmitPending(context)) return;
      if (result != Z_OK && result != Z_BUF_ERROR) return FailDeflate(context, result);
    }
    bytes += part;
    count -= part;
  }
}

void FinishDeflate(TDeflateContext& context) {
  if (context.Destination == nullptr || !Working(context)) return;
  z_stream& stream = context.Stream;
  stream.next_in = nullptr;
  stream.avail_in = 0;
  for (;;) {
    const int result = deflate(&stream, Z_FINISH);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) return FailDeflate(context, result);
    // zlib only comes back without Z_STREAM_END once the buffer is full,
    // so every chunk but the last is exactly ChunkBuffer.size() bytes.
    if (stream.avail_out == 0 && !EmitPending(context)) return;
  }
  // Sends the remainder and skips an empty chunk. With a 100-byte buffer, 250 bytes of output
  // become chunks of 100, 100 and 50.
  if (stream.avail_out < context.ChunkBuffer.size()) EmitPending(context);
}

// Can be called repeatedly: Open guards deflateEnd. Destination stays set.
void EndDeflate(TDeflateContext& context) {
  if (context.Open) deflateEnd(&context.Stream);
  context.Open = false;
  context.ChunkBuffer = {};
}

}  // namespace zarquex
