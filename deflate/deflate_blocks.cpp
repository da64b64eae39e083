#include "deflate/deflate_blocks.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

#include <zlib.h>

#include "platform/byteorder.h"
#include "platform/processors.h"

namespace zarquex {

TBlockDeflater::TBlockDeflater(TStream& destination, int level, TDeflateOutput& output, unsigned threads,
                               std::size_t blockSize, const TBlockCoder& coder)
    : destination_(destination),
      blockSize_(std::clamp<std::size_t>(blockSize, 1, std::size_t{1} << 30)),
      output_(output) {
  if (threads == 0) threads = UsableProcessors();
  // This thread is one of the threads: it feeds the blocks, and where it
  // would wait for a worker it deflates a waiting block itself. So `threads`
  // means threads - 1 workers, and with one processor none at all (a worker
  // would only take turns with this thread).
  //
  // One block in flight per thread and two waiting: blocks of a map differ
  // several times over in how long they take, and without waiting blocks a
  // worker that finished early would sit idle until the oldest block is
  // written. Two are enough for that at any thread count.
  //
  // Memory for all of them is taken now, one worker's share before it
  // starts: where memory is short, fewer workers start (down to none, all
  // work on this thread) rather than a started run failing later. A
  // stopped thread's stack is not handed back to the system at once, so
  // taking workers away afterwards would not help.
  //
  // Alone, this thread deflates each block as it is submitted: one block in
  // flight and one being filled, two buffers in all. The first worker adds
  // its block, this thread's and the two waiting; each further worker one.
  history_.reserve(kDeflateWindow);
  spare_.reserve(std::size_t{threads} + 4);
  for (int k = 0; k < 2; ++k) spare_.push_back(ReservedBuffer());
  pool_ = std::make_unique<TBlockWorkerPool>(level, blockSize_, threads, coder);
  pool_->PrepareCaller();
  for (unsigned i = 1; i < threads; ++i) {
    const std::size_t before = spare_.size();
    try {
      for (int k = 0; k < (i == 1 ? 3 : 1); ++k) spare_.push_back(ReservedBuffer());
    } catch (const std::bad_alloc&) {
      spare_.resize(before);
      break;
    }
    if (!pool_->AddWorker()) {
      spare_.resize(before);  // its buffers leave room for what the others still need
      break;
    }
  }
  maxInFlight_ = pool_->Threads() == 0 ? 1 : pool_->Threads() + 3;
  std::uint8_t header[2];
  StoreBE16(header, ZlibHeaderFor(level));
  output_.Append(header);
  current_ = TakeBuffer();
}

TBlockDeflater::~TBlockDeflater() = default;

void TBlockDeflater::Feed(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && !destination_.Failed()) {
    // A full block goes out only once more data arrives, so that the block
    // still open at Finish is the one that ends the stream. Where that
    // fails, no block is open any more.
    if (filled_ == blockSize_) {
      SubmitBlock(false);
      continue;
    }
    const std::size_t part = std::min(bytes.size(), blockSize_ - filled_);
    std::copy_n(bytes.begin(), part, current_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += part;
    bytes = bytes.subspan(part);
  }
}

std::span<std::uint8_t> TBlockDeflater::Claim(std::size_t count) {
  claimedInPlace_ = 0;
  if (count > 0 && filled_ == blockSize_ && !destination_.Failed()) SubmitBlock(false);
  if (count > blockSize_ - filled_ || destination_.Failed()) return TScanlineSink::Claim(count);
  claimedInPlace_ = count;
  return {current_.data() + filled_, count};
}

void TBlockDeflater::Commit() {
  if (claimedInPlace_ == 0) return TScanlineSink::Commit();
  filled_ += claimedInPlace_;
  claimedInPlace_ = 0;
}

void TBlockDeflater::SubmitBlock(bool last) {
  TBlockJob job;
  job.Dictionary = history_;
  job.Input = std::move(current_);
  job.Input.resize(filled_);  // only the last block is short: no allocation
  job.Last = last;
  job.Offset = submitted_;
  submitted_ += filled_;
  filled_ = 0;

  const TZeroedBytes& input = job.Input;
  if (input.size() >= kDeflateWindow) {
    history_.assign(input.end() - static_cast<std::ptrdiff_t>(kDeflateWindow), input.end());
  } else {
    history_.insert(history_.end(), input.begin(), input.end());
    if (history_.size() > kDeflateWindow) {
      history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kDeflateWindow));
    }
  }

  WriteBlocksWhileMoreThan(maxInFlight_ - 1);
  if (destination_.Failed()) return;
  pending_.push_back(pool_->Submit(TBlockTask(
      [job = std::move(job), watcher = watcher_, block = blocks_++](TBlockCompressor& compressor) mutable {
        if (watcher == nullptr) return compressor.Compress(job);
        const auto start = TDeflateWatcher::TClock::now();
        TBlockResult result = compressor.Compress(job);
        watcher->BlockDeflated(block, start, TDeflateWatcher::TClock::now());
        return result;
      })));

  current_ = {};
  if (!last) current_ = TakeBuffer();
}

TZeroedBytes TBlockDeflater::ReservedBuffer() const {
  TZeroedBytes buffer;
  buffer.reserve(blockSize_);
  return buffer;
}

TZeroedBytes TBlockDeflater::TakeBuffer() {
  TZeroedBytes buffer;
  if (spare_.empty()) {
    buffer = ReservedBuffer();
  } else {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  // Every buffer but the last block's comes back full size; a new one is
  // sized without being written.
  buffer.resize(blockSize_);
  return buffer;
}

void TBlockDeflater::WriteBlocksWhileMoreThan(std::size_t count) {
  using namespace std::chrono_literals;
  while (pending_.size() > count && !destination_.Failed()) {
    // Rather than wait for a worker, deflate a block nobody has started.
    if (pending_.front().wait_for(0s) != std::future_status::ready && RunWaitingBlock()) continue;
    WriteOldest();
  }
}

bool TBlockDeflater::RunWaitingBlock() {
  const auto start = TDeflateWatcher::TClock::now();
  if (!pool_->RunWaitingTask()) return false;
  if (watcher_ != nullptr) watcher_->FeederAside(start, TDeflateWatcher::TClock::now());
  return true;
}

void TBlockDeflater::WriteOldest() {
  if (watcher_ != nullptr) {
    const auto start = TDeflateWatcher::TClock::now();
    pending_.front().wait();
    watcher_->FeederAside(start, TDeflateWatcher::TClock::now());
  }
  TBlockResult block = pending_.front().get();
  pending_.pop_front();
  if (block.Error) {
    destination_.Fail(std::move(*block.Error));
    return;
  }
  spare_.push_back(std::move(block.Input));
  output_.Append(block.Output);
  adler_ = static_cast<std::uint32_t>(
      adler32_combine(adler_, block.Adler, static_cast<z_off_t>(block.InputSize)));
}

void TBlockDeflater::Finish() {
  if (finished_) return;
  finished_ = true;
  SubmitBlock(true);
  WriteBlocksWhileMoreThan(0);
  if (destination_.Failed()) return;
  std::uint8_t trailer[4];
  StoreBE32(trailer, adler_);
  output_.Append(trailer);
  output_.Close();
}

}  // namespace zarquex
