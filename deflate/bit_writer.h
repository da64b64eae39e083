// Deflate's bit order (RFC 1951, 3.1.1): bits fill each byte from its least
// significant end, Huffman codes go out most significant bit first (so they
// are stored reversed), every other field least significant bit first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zarquex {

class TBitWriter {
 public:
  // Writes `out` from its start; what it held is overwritten.
  explicit TBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // Room for at least `bytes` more whole bytes, so that the Put calls that
  // write them need not check; a few more are kept for the bits still in
  // the accumulator.
  void Reserve(std::size_t bytes) {
    const std::size_t need = used_ + bytes + 16;
    if (out_.size() < need) out_.resize(std::max(need, out_.size() + out_.size() / 2));
  }

  // Up to 32 bits at once, the first in the lowest bit of `bits`.
  void Put(std::uint32_t bits, unsigned count) {
    accumulator_ |= static_cast<std::uint64_t>(bits) << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      Store32(static_cast<std::uint32_t>(accumulator_));
      accumulator_ >>= 32;
      filled_ -= 32;
    }
  }

  // Pads with zero bits to the next byte boundary.
  void AlignToByte() {
    while (filled_ >= 8) {
      out_[used_++] = static_cast<std::uint8_t>(accumulator_);
      accumulator_ >>= 8;
      filled_ -= 8;
    }
    if (filled_ > 0) {
      out_[used_++] = static_cast<std::uint8_t>(accumulator_);
      accumulator_ = 0;
      filled_ = 0;
    }
  }

  // Whole bytes, after AlignToByte.
  void PutBytes(const std::uint8_t* bytes, std::size_t count) {
    std::memcpy(out_.data() + used_, bytes, count);
    used_ += count;
  }

  // Bits written so far, modulo 8: where the next bit lands in its byte.
  unsigned BitPhase() const { return filled_ % 8; }

  // Ends the output at the last whole byte; the caller has aligned it.
  void Close() { out_.resize(used_); }

 private:
  void Store32(std::uint32_t value) {
    out_[used_] = static_cast<std::uint8_t>(value);
    out_[used_ + 1] = static_cast<std::uint8_t>(value >> 8);
    out_[used_ + 2] = static_cast<std::uint8_t>(value >> 16);
    out_[used_ + 3] = static_cast<std::uint8_t>(value >> 24);
    used_ += 4;
  }

  std::vector<std::uint8_t>& out_;
  std::size_t used_ = 0;
  std::uint64_t accumulator_ = 0;
  unsigned filled_ = 0;
};

}  // namespace zarquex
