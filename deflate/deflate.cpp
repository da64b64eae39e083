#include "deflate/deflate.h"

#include <algorithm>
#include <climits>

#include "platform/faults.h"

namespace zarquex {

int ZlibLevel(unsigned deflateLevel) { return static_cast<int>(std::min(deflateLevel, 9u)); }

int OpenDeflateStream(z_stream& stream, int level, int windowBits) {
  stream = z_stream{};  // zero: zlib's default allocator
  if (FaultInjected(TFault::ZlibStart)) return Z_MEM_ERROR;
  return deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
}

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
  unsigned header = (Z_DEFLATED + ((15 - 8) << 4)) << 8;
  header |= levelFlags << 6;
  header += 31 - header % 31;
  return static_cast<std::uint16_t>(header);
}

TDeflateContext::~TDeflateContext() { EndDeflate(*this); }

namespace {

// zlib's output goes into the output's free room.
void OfferRoom(TDeflateContext& context) {
  const std::span<std::uint8_t> room = context.Output->Room();
  context.Stream.next_out = room.data();
  context.Stream.avail_out = static_cast<uInt>(room.size());
}

// Hands what zlib wrote on to the output.
void TakeOutput(TDeflateContext& context) {
  const std::size_t offered = context.Output->Room().size();
  context.Output->Filled(offered - context.Stream.avail_out);
}

// A context goes on only while its zlib stream is open and its destination
// has not failed; either failing ends the work of the whole save.
bool Working(const TDeflateContext& context) { return context.Open && !context.Destination->Failed(); }

void FailDeflate(TDeflateContext& context, int result) {
  context.Destination->Fail(ZlibCause(context.Stream, result));
  EndDeflate(context);
}

}  // namespace

void StartDeflate(TStream& destination, int level, TDeflateOutput& output, TDeflateContext& context) {
  EndDeflate(context);
  context.Destination = &destination;
  const int result = OpenDeflateStream(context.Stream, level, 15);
  if (result != Z_OK) {
    destination.Fail(ZlibCause(context.Stream, result));
    return;
  }
  context.Open = true;
  context.Output = &output;
}

void FeedDeflate(TDeflateContext& context, const std::uint8_t* bytes, std::size_t count) {
  if (context.Destination == nullptr || !Working(context)) return;
  z_stream& stream = context.Stream;
  while (count > 0) {
    const auto part = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = part;
    while (stream.avail_in > 0) {
      OfferRoom(context);
      const int result = deflate(&stream, Z_NO_FLUSH);
      TakeOutput(context);
      if (context.Destination->Failed()) return;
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
    OfferRoom(context);
    const int result = deflate(&stream, Z_FINISH);
    TakeOutput(context);
    if (result == Z_STREAM_END) break;
    if (result != Z_OK) return FailDeflate(context, result);
    if (context.Destination->Failed()) return;
  }
  context.Output->Close();
}

void EndDeflate(TDeflateContext& context) {
  if (context.Open) deflateEnd(&context.Stream);
  context.Open = false;
  context.Output = nullptr;
}

}  // namespace zarquex
