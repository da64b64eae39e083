/*
 * Turns PNG bytes in memory into 8-bit RGBA through libspng, or reads only the size from the
 * header. Both readers open the decoder through one helper, which sets the limits before handing
 * over the input, and error codes become failures in the decoder's words. The full read checks the
 * pixel count before it allocates the picture.
 */
#include "art/png_read.h"

#include <memory>
#include <string>

#include <spng.h>

namespace zarquex {

namespace {

// Ancillary chunks are not used, but the decoder keeps text and profile
// chunks while it reads: bounds on each and on all of them together.
constexpr std::size_t kMostChunkBytes = std::size_t{1} << 20;
// 8 MiB, room for eight chunks of the largest size allowed above.
constexpr std::size_t kMostCachedBytes = std::size_t{8} << 20;
// libspng's own bound on a side.
constexpr std::uint32_t kMostSide = 0x7FFFFFFFu;

struct TContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using TContext = std::unique_ptr<spng_ctx, TContextFree>;

std::string DecoderCause(int code) { return std::string("not a PNG picture that can be read: ") + spng_strerror(code); }

// A decoder over `bytes` with its header read, or the cause.
TResult<TContext> OpenPng(std::span<const std::uint8_t> bytes, spng_ihdr& header) {
  TContext context(spng_ctx_new(0));
  if (!context) throw std::bad_alloc();
  spng_set_chunk_limits(context.get(), kMostChunkBytes, kMostCachedBytes);
  spng_set_image_limits(context.get(), kMostSide, kMostSide);
  // The decoder reads the caller's bytes in place, so they must outlive the context.
  if (const int code = spng_set_png_buffer(context.get(), bytes.data(), bytes.size()); code != 0) {
    return Failure(DecoderCause(code));
  }
  if (const int code = spng_get_ihdr(context.get(), &header); code != 0) return Failure(DecoderCause(code));
  return context;
}

}  // namespace

TResult<TPngSize> ReadPngSize(std::span<const std::uint8_t> bytes) {
  spng_ihdr header{};
  const TResult<TContext> context = OpenPng(bytes, header);
  if (!context) return Failure(context.Cause());
  return TPngSize{header.width, header.height};
}

TResult<TRgbaImage> ReadPngRgba8(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
  spng_ihdr header{};
  TResult<TContext> context = OpenPng(bytes, header);
  if (!context) return Failure(context.Cause());
  // Widened before multiplying: in 32 bits, 65536 x 65536 would wrap to 0 and pass the limit.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > maxPixels) {
    return Failure("a picture of " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                   " pixels, more than the " + std::to_string(maxPixels) + " read");
  }
  std::size_t size = 0;
  if (const int code = spng_decoded_image_size(context->get(), SPNG_FMT_RGBA8, &size); code != 0) {
    return Failure(DecoderCause(code));
  }
  TRgbaImage image;
  // The side limit set on opening is the largest int, so neither cast can turn negative.
  image.Width = static_cast<int>(header.width);
  image.Height = static_cast<int>(header.height);
  image.Pixels.resize(size);
  // Without the tRNS flag, colours the file marks as transparent would come out opaque.
  if (const int code =
          spng_decode_image(context->get(), image.Pixels.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
      code != 0) {
    return Failure(DecoderCause(code));
  }
  return image;
}

}  // namespace zarquex
