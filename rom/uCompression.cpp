#include "rom/uCompression.h"

#include <array>

#include "rom/lzhtree.h"

namespace zarquex {

namespace {

using namespace lzh;

// The state of one unpacking call. A fresh object per call is what keeps
// resources independent of one another.
class TLzhDecoder {
 public:
  TLzhDecoder(TStream& source, TStream& destination)
      : source_(source), destination_(destination), sourceStart_(source.Position()) {}

  std::uint64_t Unpack(std::uint32_t size) {
    for (std::uint32_t i = 0; i < kRingStart; ++i) ring_[i] = kRingFill;
    std::uint32_t r = kRingStart;
    std::uint64_t count = 0;  // a last match may carry it past 2^32 - 1
    while (count < size) {
      const std::uint32_t symbol = DecodeSymbol();
      if (symbol < kFirstLengthSymbol) {
        const auto byte = static_cast<std::uint8_t>(symbol);
        Emit(byte);
        ring_[r] = byte;
        r = (r + 1) & kRingMask;
        ++count;
        continue;
      }
      const std::uint32_t position = DecodePosition();
      const std::uint32_t from = (r - position - 1) & kRingMask;
      const std::uint32_t length = LengthOfSymbol(symbol);
      // Byte by byte through the ring: a match that reaches into the bytes
      // it is producing repeats them.
      for (std::uint32_t m = 0; m < length; ++m) {
        const std::uint8_t byte = ring_[(from + m) & kRingMask];
        Emit(byte);
        ring_[r] = byte;
        r = (r + 1) & kRingMask;
      }
      count += length;
    }
    FlushOutput();
    // Read-ahead must not show: leave the source where fetching the bits
    // one byte at a time would have left it.
    if (inPos_ != inEnd_) source_.Seek(sourceStart_ + fetched_);
    return 8 * bytesFed_ - bitCount_;
  }

 private:
  std::uint8_t NextSourceByte() {
    ++bytesFed_;
    if (inPos_ == inEnd_) {
      if (dry_) return 0;
      inPos_ = 0;
      inEnd_ = source_.Read(in_.data(), in_.size());
      if (inEnd_ == 0) {
        dry_ = true;
        return 0;
      }
    }
    ++fetched_;
    return in_[inPos_++];
  }

  // Keeps 9 to 16 unread bits, the next one in bit 15.
  void Refill() {
    while (bitCount_ <= 8) {
      bitBuffer_ |= static_cast<std::uint32_t>(NextSourceByte()) << (8 - bitCount_);
      bitCount_ += 8;
    }
  }

  std::uint32_t ReadBit() {
    Refill();
    const std::uint32_t bit = (bitBuffer_ >> 15) & 1;
    bitBuffer_ = (bitBuffer_ << 1) & 0xFFFF;
    --bitCount_;
    return bit;
  }

  std::uint32_t ReadByte() {
    Refill();
    const std::uint32_t byte = (bitBuffer_ >> 8) & 0xFF;
    bitBuffer_ = (bitBuffer_ << 8) & 0xFFFF;
    bitCount_ -= 8;
    return byte;
  }

  // Walks from the root to a leaf, then counts the symbol: the code used
  // is the one from before the count.
  std::uint32_t DecodeSymbol() {
    std::uint32_t c = tree_.Child(kRoot);
    while (c < kNodeCount) c = tree_.Child(c + ReadBit());
    const std::uint32_t symbol = c - kNodeCount;
    tree_.Update(symbol);
    return symbol;
  }

  std::uint32_t DecodePosition() {
    std::uint32_t v = ReadByte();
    const std::uint32_t upper = kPositionTables.Upper[v];
    const std::uint32_t extraBits = kPositionTables.CodeLength[v] - 2u;
    for (std::uint32_t k = 0; k < extraBits; ++k) v = (v << 1) + ReadBit();
    return (upper << 6) | (v & 0x3F);
  }

  void Emit(std::uint8_t byte) {
    out_[outCount_++] = byte;
    if (outCount_ == out_.size()) FlushOutput();
  }

  void FlushOutput() {
    if (outCount_ != 0) destination_.Write(out_.data(), outCount_);
    outCount_ = 0;
  }

  TStream& source_;
  TStream& destination_;
  const std::uint64_t sourceStart_;
  std::uint64_t fetched_ = 0;    // source bytes handed to the bit buffer
  std::uint64_t bytesFed_ = 0;   // and the zero bytes of a dry source besides
  std::array<std::uint8_t, 4096> in_{};
  std::size_t inPos_ = 0;
  std::size_t inEnd_ = 0;
  bool dry_ = false;

  std::uint32_t bitBuffer_ = 0;
  std::uint32_t bitCount_ = 0;
  TLzhTree tree_;
  std::array<std::uint8_t, kRingSize> ring_{};

  std::array<std::uint8_t, 4096> out_{};
  std::size_t outCount_ = 0;
};

}  // namespace

std::uint64_t LzhUnpack(TStream& source, TStream& destination, std::uint32_t size) {
  if (size == 0) return 0;  // reads nothing, writes nothing
  TLzhDecoder decoder(source, destination);
  return decoder.Unpack(size);
}

}  // namespace zarquex
