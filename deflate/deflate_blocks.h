// Block-parallel deflate: the scanline stream cut into blocks of a fixed
// size, each deflated on a worker thread with the 32 KiB of input before it
// as its dictionary, joined into one zlib stream and written to an output.
//
// Block boundaries depend only on the amount of data, so the bytes written
// are the same for any number of threads. The blocks are raw deflate data
// ended by a sync flush (the last one by the final block), so their
// concatenation behind one zlib header is a single valid deflate stream;
// the Adler-32 trailer is combined from the blocks' own checksums.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "deflate/deflate.h"
#include "deflate/deflate_pool.h"
#include "platform/stream.h"

namespace zarquex {

inline constexpr std::size_t kDeflateBlockSize = std::size_t{1} << 20;
inline constexpr std::size_t kDeflateWindow = 32768;

// When the blocks of one save were deflated, and when the feeding thread
// waited for them: from these the map benchmark tells how long only one
// thread was at work.
struct TDeflateTimeline {
  using TClock = std::chrono::steady_clock;
  struct TSpan {
    TClock::time_point Start, End;
  };
  std::deque<TSpan> Blocks;  // in stream order; a deque, so that workers can fill their entries while more are added
  std::vector<TSpan> Waits;  // the feeding thread waiting for the oldest block, or deflating one itself
  std::size_t FeederBlocks = 0;  // blocks the feeding thread deflated itself
};

class TBlockDeflater final : public TScanlineSink {
 public:
  // threads 0 means every processor the process may use (UsableProcessors);
  // with 1 the blocks are deflated on the caller's thread, with more on that
  // many workers. Threads that cannot be started are done without, down to
  // none (all on the caller's thread). `blockSize` is fixed by the caller,
  // never derived from the thread count.
  // `coder` chooses zlib at `level` or the tile-map encoder for every block.
  // `output`, which must outlive the deflater, takes the zlib stream.
  TBlockDeflater(TStream& destination, int level, TDeflateOutput& output, unsigned threads,
                 std::size_t blockSize = kDeflateBlockSize, const TBlockCoder& coder = {});
  ~TBlockDeflater() override;
  TBlockDeflater(const TBlockDeflater&) = delete;
  TBlockDeflater& operator=(const TBlockDeflater&) = delete;

  void Feed(std::span<const std::uint8_t> bytes) override;
  void Finish() override;
  // Room in the block being filled where the claim fits in it; a claim that
  // crosses into the next block goes through the line buffer.
  std::span<std::uint8_t> Claim(std::size_t count) override;
  void Commit() override;

  // Records the blocks from here on into `timeline` (null: no more).
  void Record(TDeflateTimeline* timeline) { timeline_ = timeline; }

 private:
  void SubmitBlock(bool last);
  // Writes the oldest blocks until no more than `count` are in flight,
  // deflating waiting blocks on this thread while the oldest is not done.
  void WriteBlocksWhileMoreThan(std::size_t count);
  // One waiting block deflated on this thread; false when none waits.
  bool RunWaitingBlock();
  void WriteOldest();
  // Block buffers are written before they are read, so they are never
  // cleared: only the pages the encoder fills are ever touched.
  TZeroedBytes TakeBuffer();
  TZeroedBytes ReservedBuffer() const;

  TStream& destination_;  // failed, with the first cause, when a block or a write fails
  std::size_t blockSize_;
  std::size_t maxInFlight_ = 0;
  TDeflateOutput& output_;
  TZeroedBytes current_;               // the block being filled: blockSize_ bytes, filled_ of them so far
  std::size_t filled_ = 0;
  std::uint64_t submitted_ = 0;        // stream bytes in the blocks submitted so far
  std::size_t claimedInPlace_ = 0;     // bytes claimed in current_, 0 when the claim went elsewhere
  std::vector<std::uint8_t> history_;  // the last kDeflateWindow bytes before current_
  std::uint32_t adler_ = 1;            // Adler-32 of everything written so far
  std::deque<std::future<TBlockResult>> pending_;  // in stream order
  std::vector<TZeroedBytes> spare_;                // input buffers to fill again
  std::unique_ptr<TBlockWorkerPool> pool_;
  bool finished_ = false;
  TDeflateTimeline* timeline_ = nullptr;
};

}  // namespace zarquex
