/*
 * Turns the text of one tile layer into a fixed number of 32-bit cell values, or into a failure
 * that says what the data is instead. Base64Cells drives the longer path: Base64Bytes gives the
 * bytes, Inflated or ZstdUnpacked unpacks them where a compression is named, and LittleEndianCells
 * joins them into numbers. CsvCells goes straight from digits to numbers. The functions share no
 * state, and running out of memory is thrown as std::bad_alloc, not returned.
 */
#include "tiled/layer_data.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <string>

#include <zlib.h>

#include "platform/quoted.h"

#if ZARQUEX_HAVE_ZSTD
#include <zstd.h>
#endif

namespace zarquex {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of a caller's "data that ...": 3 cells where 4 are due read "holds 3 cells, not the
// layer's 4".
std::string CellCountCause(std::size_t got, std::size_t want) {
  return "holds " + std::to_string(got) + " cells, not the layer's " + std::to_string(want);
}

// The whole of a zlib or gzip stream (`windowBits` as inflateInit2 takes
// it), into at most `limit` bytes; a stream that would give more fails.
TResult<std::vector<std::uint8_t>> Inflated(std::span<const std::uint8_t> packed, int windowBits, std::size_t limit,
                                            const char* name) {
  z_stream stream{};
  if (inflateInit2(&stream, windowBits) != Z_OK) throw std::bad_alloc();
  // Frees zlib's inner state on each return and throw below. It stands after inflateInit2 has
  // succeeded, as there is nothing to end before that.
  struct TEnd {
    z_stream* Stream;
    ~TEnd() { inflateEnd(Stream); }
  } end{&stream};
  std::vector<std::uint8_t> out(limit);
  stream.next_in = const_cast<Bytef*>(packed.data());
  // Layers are far below 4 GiB; a larger input is damaged anyway, as its
  // stream would have to end within the first 4 GiB.
  stream.avail_in = static_cast<uInt>(std::min<std::size_t>(packed.size(), 0xFFFFFFFFu));
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // One call is enough, since the whole input and the whole output space are there from the start.
  // Z_STREAM_END is the one success.
  const int result = inflate(&stream, Z_FINISH);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // A full buffer without the stream's end means too many cells. Z_BUF_ERROR with room left means
  // that the input ran out, which the next test reports.
  if (result == Z_BUF_ERROR && stream.avail_out == 0) return Failure(std::string(name) + " data with more cells than the layer's");
  if (result != Z_STREAM_END) return Failure(std::string(name) + " data damaged or cut short");
  // inflate stops at the stream's end and leaves what follows unread, so trailing bytes, a second
  // gzip member among them, are found here.
  if (stream.avail_in != 0) return Failure(std::string("bytes after the end of its ") + name + " data");
  out.resize(out.size() - stream.avail_out);
  return out;
}

#if ZARQUEX_HAVE_ZSTD
TResult<std::vector<std::uint8_t>> ZstdUnpacked(std::span<const std::uint8_t> packed, std::size_t limit) {
  const std::unique_ptr<ZSTD_DCtx, size_t (*)(ZSTD_DCtx*)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
  if (!context) throw std::bad_alloc();
  // A window of 1 MiB holds any layer of the level's 512 KiB, and a
  // compressor told the size (as Tiled's is) needs no more: a frame that
  // asks for more is refused rather than given the memory.
  ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, 20);
  // A frame that states its size says at once whether it holds too much.
  const unsigned long long stated = ZSTD_getFrameContentSize(packed.data(), packed.size());
  // The test is >= because limit is already one byte past the cells: for 4 cells limit is 17, so a
  // stated 16 passes and 17 does not.
  if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != ZSTD_CONTENTSIZE_ERROR && stated >= limit) {
    return Failure("zstd data with more cells than the layer's");
  }
  std::vector<std::uint8_t> out(limit);
  ZSTD_inBuffer in{packed.data(), packed.size(), 0};
  ZSTD_outBuffer output{out.data(), out.size(), 0};
  // Starts non-zero so that empty input, for which the loop does not run, ends as cut short. Later
  // a 0 means that a frame is complete.
  std::size_t result = 1;
  while (in.pos < in.size && output.pos < output.size) {
    result = ZSTD_decompressStream(context.get(), &output, &in);
    if (ZSTD_isError(result)) return Failure(std::string("zstd data damaged: ") + ZSTD_getErrorName(result));
    if (result == 0 && in.pos < in.size) {
      // Another frame follows: Tiled writes one, but several concatenated
      // are one stream to zstd.
      continue;
    }
  }
  // Must come before the cut-short test: a full output also ends the loop in the middle of a
  // frame, with result still non-zero.
  if (output.pos == output.size) return Failure("zstd data with more cells than the layer's");
  if (result != 0) return Failure("zstd data cut short");
  out.resize(output.pos);
  return out;
}
#endif

}  // namespace

bool ZstdLayersReadable() { return ZARQUEX_HAVE_ZSTD != 0; }

TResult<std::vector<std::uint32_t>> CsvCells(std::string_view text, std::size_t cellCount) {
  std::vector<std::uint32_t> cells;
  cells.reserve(cellCount);
  std::size_t i = 0;
  const auto skipSpace = [&] {
    while (i < text.size() && IsSpace(text[i])) ++i;
  };
  skipSpace();
  // Each round starts at a number. For "7, 9," it takes 7 and 9, and the last comma leads to the
  // end of the text and out of the loop. "7,,9" fails at the second comma.
  while (i < text.size()) {
    std::uint64_t value = 0;
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Tested after each digit, so value is below 2^32 before the next multiplication and 64 bits
      // cannot overflow, however long the number is.
      if (value > 0xFFFFFFFFu) return Failure("CSV data with a tile number past 4294967295");
      ++i;
    }
    if (i == start) return Failure("CSV data with something other than a tile number: " + std::to_string(cells.size() + 1) + ". value");
    if (cells.size() == cellCount) return Failure("CSV data with more cells than the layer's");
    cells.push_back(static_cast<std::uint32_t>(value));
    skipSpace();
    if (i == text.size()) break;
    if (text[i] != ',') return Failure("CSV data with something other than a comma after its " + std::to_string(cells.size()) + ". value");
    ++i;
    skipSpace();
  }
  if (cells.size() != cellCount) return Failure("CSV data that " + CellCountCause(cells.size(), cellCount));
  return cells;
}

TResult<std::vector<std::uint8_t>> Base64Bytes(std::string_view text) {
  static constexpr std::array<std::int8_t, 256> kValues = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int k = 0; k < 64; ++k) values[static_cast<unsigned char>(digits[k])] = static_cast<std::int8_t>(k);
    return values;
  }();
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int digits = 0;
  int padding = 0;
  for (const char c : text) {
    if (IsSpace(c)) continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = kValues[static_cast<unsigned char>(c)];
    if (value < 0 || padding > 0) return Failure("base64 data with a character that is no base64 digit");
    // Collects 6 bits a digit, the first digit highest; 4 digits make 24 bits, which leave as 3
    // bytes from the top.
    group = group << 6 | static_cast<std::uint32_t>(value);
    if (++digits == 4) {
      bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      bytes.push_back(static_cast<std::uint8_t>(group));
      group = 0;
      digits = 0;
    }
  }
  // A last group of 2 or 3 digits holds 1 or 2 bytes, with or without its
  // padding; a single digit holds none.
  if (digits == 1 || (padding > 0 && digits + padding != 4)) return Failure("base64 data cut short");
  // Two digits hold 12 bits, so the shift is 6 * 2 - 8 = 4; three hold 18 and it is 10. "QUI="
  // leaves 66824 in group: >> 10 gives 65, and the next line's >> 2 gives 66 in its low 8 bits.
  if (digits >= 2) bytes.push_back(static_cast<std::uint8_t>(group >> (6 * digits - 8)));
  if (digits == 3) bytes.push_back(static_cast<std::uint8_t>(group >> 2));
  return bytes;
}

TResult<std::vector<std::uint32_t>> LittleEndianCells(std::span<const std::uint8_t> bytes, std::size_t cellCount) {
  if (bytes.size() != 4 * cellCount) {
    if (bytes.size() % 4 != 0) return Failure("data of " + std::to_string(bytes.size()) + " bytes, no whole number of cells");
    return Failure("data that " + CellCountCause(bytes.size() / 4, cellCount));
  }
  std::vector<std::uint32_t> cells(cellCount);
  for (std::size_t i = 0; i < cellCount; ++i) {
    const std::uint8_t* b = &bytes[4 * i];
    // Shifts make the result independent of the machine's byte order: 01 00 00 80 becomes
    // 0x80000001. Each byte is widened to unsigned 32 bits first, as a promoted int shifted by 24
    // could reach its sign bit.
    cells[i] = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  }
  return cells;
}

TResult<std::vector<std::uint32_t>> Base64Cells(std::string_view text, std::string_view compression,
                                                std::size_t cellCount) {
  TResult<std::vector<std::uint8_t>> bytes = Base64Bytes(text);
  if (!bytes) return Failure(bytes.Cause());
  if (compression.empty()) return LittleEndianCells(*bytes, cellCount);

  // The extra byte tells too much from just enough: for 4 cells, 16 bytes fit and a 17th betrays
  // longer data.
  const std::size_t limit = 4 * cellCount + 1;
  // A placeholder: a compression that can be read replaces it, and the other branches return.
  TResult<std::vector<std::uint8_t>> unpacked = Failure("");
  if (compression == "zlib") {
    // 15 is zlib's largest window, 32 KiB, which reads streams made with smaller ones too. The 16
    // added for gzip makes inflate expect a gzip header and trailer.
    unpacked = Inflated(*bytes, 15, limit, "zlib");
  } else if (compression == "gzip") {
    unpacked = Inflated(*bytes, 16 + 15, limit, "gzip");
  } else if (compression == "zstd") {
#if ZARQUEX_HAVE_ZSTD
    unpacked = ZstdUnpacked(*bytes, limit);
#else
    return Failure("zstd compression, which this build cannot read (it was built without libzstd): save the map "
                   "with another layer format");
#endif
  } else {
    return Failure("compression " + Quoted(compression) + ", which is none of Tiled's (zlib, gzip, zstd)");
  }
  if (!unpacked) return Failure(unpacked.Cause());
  return LittleEndianCells(*unpacked, cellCount);
}

}  // namespace zarquex
