#include "pngwriter/deflate_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include <zlib.h>

#include "platform/byteorder.h"
#include "platform/faults.h"

namespace zarquex {

TIdatChunker::TIdatChunker(TStream& destination, std::int32_t chunkSize)
    : destination_(destination), buffer_(static_cast<std::size_t>(std::max(chunkSize, 1))) {}

void TIdatChunker::Append(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && !destination_.Failed()) {
    const std::size_t part = std::min(bytes.size(), buffer_.size() - filled_);
    std::copy_n(bytes.begin(), part, buffer_.begin() + static_cast<std::ptrdiff_t>(filled_));
    filled_ += part;
    bytes = bytes.subspan(part);
    if (filled_ == buffer_.size()) {
      EmitIdatChunk(destination_, buffer_.data(), static_cast<std::uint32_t>(filled_));
      filled_ = 0;
    }
  }
}

void TIdatChunker::Close() {
  if (filled_ > 0 && !destination_.Failed()) EmitIdatChunk(destination_, buffer_.data(), static_cast<std::uint32_t>(filled_));
  filled_ = 0;
}

namespace {

struct TBlockJob {
  std::vector<std::uint8_t> Dictionary;
  std::vector<std::uint8_t> Input;
  bool Last = false;
};

// One raw deflate stream per worker thread, reset for every block: setting
// up zlib's window and hash tables afresh for each block costs more than a
// tenth of the compression time of a map.
class TBlockCompressor {
 public:
  // Room for a block's output comes with it, so a worker, once started,
  // needs little memory of its own. A failed zlib set-up is reported by
  // Ready() and by the first block, through its result.
  TBlockCompressor(int level, std::size_t blockSize) : start_(OpenDeflateStream(stream_, level, -15)) {
    if (start_ != Z_OK) return;
    capacity_ = deflateBound(&stream_, static_cast<uLong>(blockSize)) + 16;
    scratch_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
  }
  ~TBlockCompressor() {
    if (start_ == Z_OK) deflateEnd(&stream_);
  }
  TBlockCompressor(const TBlockCompressor&) = delete;
  TBlockCompressor& operator=(const TBlockCompressor&) = delete;

  bool Ready() const { return start_ == Z_OK; }
  TBlockDeflater::TBlockResult Compress(TBlockJob& job);

 private:
  z_stream stream_{};
  int start_;  // deflateInit2's result
  // Deflate output lands here first; it is never cleared, so only the
  // pages zlib writes are ever touched.
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::size_t capacity_ = 0;
};

TBlockDeflater::TBlockResult TBlockCompressor::Compress(TBlockJob& job) {
  TBlockDeflater::TBlockResult result;
  if (start_ != Z_OK) {
    result.Error = ZlibCause(stream_, start_);
    return result;
  }
  int status = deflateReset(&stream_);
  if (status == Z_OK && !job.Dictionary.empty()) {
    status = deflateSetDictionary(&stream_, job.Dictionary.data(), static_cast<uInt>(job.Dictionary.size()));
  }
  if (status != Z_OK) {
    result.Error = ZlibCause(stream_, status);
    return result;
  }

  result.InputSize = job.Input.size();
  result.Adler = static_cast<std::uint32_t>(adler32(1, job.Input.data(), static_cast<uInt>(job.Input.size())));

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
      result.Error = ZlibCause(stream_, status);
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
  if (FileFaultInjected(FileOp::BlockMemory)) throw std::bad_alloc();  // as the allocator would
  result.Output.assign(scratch_.get(), scratch_.get() + produced);
  result.Input = std::move(job.Input);  // handed back for the next block
  return result;
}

}  // namespace

// Threads taking tasks from one queue, each with its own compressor.
// Results travel back through the tasks' futures, which the owner keeps in
// stream order; so do exceptions (an allocation that failed on a worker).
// With no worker, every task runs on the submitting thread; the bytes are
// the same either way.
class TBlockDeflater::TWorkerPool {
 public:
  TWorkerPool(int level, std::size_t blockSize, unsigned maxThreads) : level_(level), blockSize_(blockSize) {
    // No reallocation between starts: a started thread is always joined.
    workers_.reserve(maxThreads);
    compressors_.reserve(maxThreads);
  }
  // Starts one more worker; false, and nothing changed, when the system has
  // no thread, or no memory for the worker's zlib stream, to give.
  bool AddWorker() {
    if (workers_.size() == workers_.capacity()) return false;
    try {
      auto compressor = std::make_unique<TBlockCompressor>(level_, blockSize_);
      if (!compressor->Ready() || FileFaultInjected(FileOp::ThreadStart)) return false;
      TBlockCompressor& own = *compressor;
      compressors_.push_back(std::move(compressor));
      try {
        workers_.emplace_back([this, &own] { Run(own); });
      } catch (...) {
        compressors_.pop_back();
        throw;
      }
      return true;
    } catch (const std::system_error&) {
      return false;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Without workers the tasks run on the submitting thread, with this
  // compressor; its failure to start is the first block's failure.
  void PrepareInline() {
    if (workers_.empty() && !inline_) inline_ = std::make_unique<TBlockCompressor>(level_, blockSize_);
  }
  ~TWorkerPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();  // after a failure nobody waits for what is left
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  std::size_t Threads() const { return workers_.size(); }

  std::future<TBlockResult> Submit(std::packaged_task<TBlockResult(TBlockCompressor&)> task) {
    std::future<TBlockResult> result = task.get_future();
    if (workers_.empty()) {
      PrepareInline();
      task(*inline_);
      return result;
    }
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    wake_.notify_one();
    return result;
  }

 private:
  void Run(TBlockCompressor& compressor) {
    for (;;) {
      std::packaged_task<TBlockResult(TBlockCompressor&)> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to do
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task(compressor);
    }
  }

  int level_;
  std::size_t blockSize_;
  std::vector<std::unique_ptr<TBlockCompressor>> compressors_;  // one per worker
  std::unique_ptr<TBlockCompressor> inline_;  // the submitting thread's, when no worker started
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<TBlockResult(TBlockCompressor&)>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

TBlockDeflater::TBlockDeflater(TStream& destination, int level, std::int32_t chunkSize, unsigned threads,
                               std::size_t blockSize)
    : destination_(destination),
      blockSize_(std::clamp<std::size_t>(blockSize, 1, std::size_t{1} << 30)),
      chunker_(destination, chunkSize) {
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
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
  history_.reserve(kDeflateWindow);
  spare_.reserve(std::size_t{threads} + 3);
  for (int k = 0; k < 3; ++k) spare_.push_back(ReservedBuffer());  // the one being filled and two waiting
  pool_ = std::make_unique<TWorkerPool>(level, blockSize_, threads);
  for (unsigned i = 0; i < threads; ++i) {
    try {
      spare_.push_back(ReservedBuffer());
    } catch (const std::bad_alloc&) {
      break;
    }
    if (!pool_->AddWorker()) {
      spare_.pop_back();  // its buffer leaves room for what the others still need
      break;
    }
  }
  pool_->PrepareInline();
  maxInFlight_ = pool_->Threads() + 2;
  std::uint8_t header[2];
  StoreBE16(header, ZlibHeaderFor(level));
  chunker_.Append(header);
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
  filled_ = 0;

  const std::vector<std::uint8_t>& input = job.Input;
  if (input.size() >= kDeflateWindow) {
    history_.assign(input.end() - static_cast<std::ptrdiff_t>(kDeflateWindow), input.end());
  } else {
    history_.insert(history_.end(), input.begin(), input.end());
    if (history_.size() > kDeflateWindow) {
      history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kDeflateWindow));
    }
  }

  while (pending_.size() >= maxInFlight_ && !destination_.Failed()) WriteOldest();
  if (destination_.Failed()) return;
  TDeflateTimeline::TSpan* span = nullptr;
  if (timeline_ != nullptr) span = &timeline_->Blocks.emplace_back();
  pending_.push_back(pool_->Submit(std::packaged_task<TBlockResult(TBlockCompressor&)>(
      [job = std::move(job), span](TBlockCompressor& compressor) mutable {
        if (span == nullptr) return compressor.Compress(job);
        span->Start = TDeflateTimeline::TClock::now();
        TBlockResult result = compressor.Compress(job);
        span->End = TDeflateTimeline::TClock::now();
        return result;
      })));

  current_ = {};
  if (!last) current_ = TakeBuffer();
}

std::vector<std::uint8_t> TBlockDeflater::ReservedBuffer() const {
  std::vector<std::uint8_t> buffer;
  buffer.reserve(blockSize_);
  return buffer;
}

std::vector<std::uint8_t> TBlockDeflater::TakeBuffer() {
  std::vector<std::uint8_t> buffer;
  if (spare_.empty()) {
    buffer = ReservedBuffer();
  } else {
    buffer = std::move(spare_.back());
    spare_.pop_back();
  }
  // Every buffer but the last block's comes back full size, so this fills
  // only buffers that were never used.
  buffer.resize(blockSize_);
  return buffer;
}

void TBlockDeflater::WriteOldest() {
  if (timeline_ != nullptr) {
    const auto start = TDeflateTimeline::TClock::now();
    pending_.front().wait();
    timeline_->Waits.push_back({start, TDeflateTimeline::TClock::now()});
  }
  TBlockResult block = pending_.front().get();
  pending_.pop_front();
  if (!block.Error.empty()) {
    destination_.Fail(std::move(block.Error));
    return;
  }
  spare_.push_back(std::move(block.Input));
  chunker_.Append(block.Output);
  adler_ = static_cast<std::uint32_t>(
      adler32_combine(adler_, block.Adler, static_cast<z_off_t>(block.InputSize)));
}

void TBlockDeflater::Finish() {
  if (finished_) return;
  finished_ = true;
  SubmitBlock(true);
  while (!pending_.empty() && !destination_.Failed()) WriteOldest();
  if (destination_.Failed()) return;
  std::uint8_t trailer[4];
  StoreBE32(trailer, adler_);
  chunker_.Append(trailer);
  chunker_.Close();
}

}  // namespace zarquex
