// Where a deflate stream's bytes go. The engines know nothing of the file
// format around them; the format's framing (a PNG's IDAT chunks) takes the
// bytes through this interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zarquex {

class TDeflateOutput {
 public:
  virtual ~TDeflateOutput() = default;

  virtual void Append(std::span<const std::uint8_t> bytes) = 0;
  // For a producer that writes in place (zlib's output buffer): free room,
  // never empty, and the news that `count` bytes of it were filled.
  virtual std::span<std::uint8_t> Room() = 0;
  virtual void Filled(std::size_t count) = 0;
  // The stream is complete: whatever is held goes out.
  virtual void Close() = 0;
};

}  // namespace zarquex
