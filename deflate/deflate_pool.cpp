#include "deflate/deflate_pool.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "deflate/adler32.h"
#include "deflate/deflate.h"
#include "platform/faults.h"
#include "platform/processors.h"

namespace zarquex {

TBlockCompressor::TBlockCompressor(int level, std::size_t blockSize, const TBlockCoder& coder)
    : start_(coder.Engine == TDeflateEngine::Zlib ? OpenDeflateStream(stream_, level, -15) : Z_OK) {
  if (coder.Engine == TDeflateEngine::TileMap) {
    tiles_ = std::make_unique<TTileDeflater>(coder.Layout);
    return;
  }
  if (start_ != Z_OK) return;
  capacity_ = deflateBound(&stream_, static_cast<uLong>(blockSize)) + 16;
  scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
}

TBlockCompressor::~TBlockCompressor() {
  if (start_ == Z_OK && !tiles_) deflateEnd(&stream_);
}

TBlockResult TBlockCompressor::Compress(TBlockJob& job) {
  TBlockResult result;
  if (start_ != Z_OK) {
    result.Error = ZlibFailure(stream_, start_);
    return result;
  }
  if (tiles_) {
    result.InputSize = job.Input.size();
    result.Adler = Adler32(1, job.Input);
    tiles_->Compress(job.Dictionary, job.Input, job.Offset, job.Last, tileOutput_);
    FailAllocationIfInjected(TFault::BlockMemory);
    result.Output.assign(tileOutput_.begin(), tileOutput_.end());
    result.Input = std::move(job.Input);
    return result;
  }
  int status = deflateReset(&stream_);
  if (status == Z_OK && !job.Dictionary.empty()) {
    status = deflateSetDictionary(&stream_, job.Dictionary.data(), static_cast<uInt>(job.Dictionary.size()));
  }
  if (status != Z_OK) {
    result.Error = ZlibFailure(stream_, status);
    return result;
  }

  result.InputSize = job.Input.size();
  result.Adler = Adler32(1, job.Input);

  const std::size_t bound = deflateBound(&stream_, static_cast<uLong>(job.Input.size())) + 16;
  if (capacity_ < bound) {
    scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    capacity_ = bound;
  }
  stream_.next_in = const_cast<Bytef*>(job.Input.data());
  stream_.avail_in = static_cast<uInt>(job.Input.size());
  const int flush = job.Last ? Z_FINISH : Z_SYNC_FLUSH;
  std::size_t produced = 0;
  for (;;) {
    stream_.next_out = scratch_.get() + produced;
    stream_.avail_out = static_cast<uInt>(capacity_ - produced);
    status = deflate(&stream_, flush);
    produced = capacity_ - stream_.avail_out;
    if (job.Last ? status == Z_STREAM_END : (status == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0)) break;
    if (status != Z_OK) {
      result.Error = ZlibFailure(stream_, status);
      return result;
    }
    if (stream_.avail_out == 0) {
      auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(2 * capacity_);
      std::copy_n(scratch_.get(), produced, larger.get());
      scratch_ = std::move(larger);
      capacity_ *= 2;
    }
  }
  // Finished blocks wait for their turn to be written, so they keep an
  // exact-size copy rather than a block's worth of memory each.
  FailAllocationIfInjected(TFault::BlockMemory);
  result.Output.assign(scratch_.get(), scratch_.get() + produced);
  result.Input = std::move(job.Input);  // handed back for the next block
  return result;
}

TBlockWorkerPool::TBlockWorkerPool(int level, std::size_t blockSize, unsigned maxThreads, const TBlockCoder& coder)
    : level_(level), blockSize_(blockSize), coder_(coder) {
  // No reallocation between starts: a started thread is always joined.
  workers_.reserve(maxThreads);
  compressors_.reserve(maxThreads);
}

bool TBlockWorkerPool::AddWorker() {
  if (workers_.size() == workers_.capacity() || compressors_.size() == compressors_.capacity()) return false;
  try {
    auto compressor = std::make_unique<TBlockCompressor>(level_, blockSize_, coder_);
    if (!compressor->Ready() || FaultInjected(TFault::ThreadStart)) return false;
    TBlockCompressor& own = *compressor;
    // The thread first: should it not start, the compressor goes with the
    // unique_ptr. Both vectors have room reserved, so the push after it
    // cannot fail and leave a worker without its compressor.
    workers_.emplace_back([this, &own, feeder = CurrentProcessor()] { Run(own, feeder); });
    compressors_.push_back(std::move(compressor));
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void TBlockWorkerPool::PrepareCaller() {
  if (!caller_) caller_ = std::make_unique<TBlockCompressor>(level_, blockSize_, coder_);
}

bool TBlockWorkerPool::RunWaitingTask() {
  // A compressor that could not start is left to the workers: they do
  // every block, and this thread waits for them.
  if (!caller_ || !caller_->Ready()) return false;
  TBlockTask task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task(*caller_);
  return true;
}

TBlockWorkerPool::~TBlockWorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();  // after a failure nobody waits for what is left
  }
  wake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::future<TBlockResult> TBlockWorkerPool::Submit(TBlockTask task) {
  std::future<TBlockResult> result = task.get_future();
  if (workers_.empty()) {
    PrepareCaller();
    task(*caller_);
    return result;
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return result;
}

void TBlockWorkerPool::Run(TBlockCompressor& compressor, int feederProcessor) {
  // Some schedulers (those of virtual machines that keep their work on few
  // processors) put a new thread, and a thread woken by another, beside
  // that thread and move it away only milliseconds later: the map's first
  // blocks were deflated in turn with the drawing on one processor while
  // the other stood idle. So a worker starts away from the feeding thread;
  // once it has a block it may go anywhere again, and being busy, it stays.
  TProcessorAvoidance avoidance(feederProcessor);
  for (;;) {
    TBlockTask task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing left to do
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    avoidance.Release();
    task(compressor);
  }
}

}  // namespace zarquex
