// The block deflater's workers: a raw deflate stream per thread that
// compresses one block at a time against the window before it, and the
// threads that take blocks from one queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <zlib.h>

#include "deflate/engine.h"
#include "deflate/tile_deflate.h"
#include "platform/result.h"
#include "platform/zeroed_memory.h"

namespace zarquex {

// Which encoder deflates the blocks, and for the tile-map encoder the
// scanline layout it looks for matches in.
struct TBlockCoder {
  TDeflateEngine Engine = TDeflateEngine::Zlib;
  TTileLayout Layout;
};

struct TBlockJob {
  std::vector<std::uint8_t> Dictionary;  // the input just before the block, at most the window
  TZeroedBytes Input;
  std::uint64_t Offset = 0;  // of the block's first byte in the whole stream
  bool Last = false;  // ends the deflate stream
};

struct TBlockResult {
  std::vector<std::uint8_t> Output;  // raw deflate data
  std::uint32_t Adler = 1;           // Adler-32 of the block's input
  std::size_t InputSize = 0;
  TZeroedBytes Input;                // the block's spent input buffer, for reuse
  std::optional<TFailure> Error;     // zlib's complaint; none when the block is done
};

// One raw deflate stream per worker thread, reset for every block: setting
// up zlib's window and hash tables afresh for each block costs more than a
// tenth of the compression time of a map.
class TBlockCompressor {
 public:
  // Room for a block's output comes with it, so a worker, once started,
  // needs little memory of its own. A failed zlib set-up is reported by
  // Ready() and by the first block, through its result.
  TBlockCompressor(int level, std::size_t blockSize, const TBlockCoder& coder = {});
  ~TBlockCompressor();
  TBlockCompressor(const TBlockCompressor&) = delete;
  TBlockCompressor& operator=(const TBlockCompressor&) = delete;

  bool Ready() const { return start_ == Z_OK; }
  TBlockResult Compress(TBlockJob& job);

 private:
  z_stream stream_{};
  int start_;  // deflateInit2's result; Z_OK for the tile-map encoder, which needs no zlib stream
  std::unique_ptr<TTileDeflater> tiles_;  // the tile-map encoder, where it is the one
  std::vector<std::uint8_t> tileOutput_;
  // Deflate output lands here first; it is never cleared, so only the
  // pages zlib writes are ever touched.
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::size_t capacity_ = 0;
};

using TBlockTask = std::packaged_task<TBlockResult(TBlockCompressor&)>;

// Threads taking tasks from one queue, each with its own compressor.
// Results travel back through the tasks' futures, which the owner keeps in
// stream order; so do exceptions (an allocation that failed on a worker).
// The submitting thread takes tasks from the queue too, rather than wait;
// with no worker, every task runs on it as it is submitted. The bytes are
// the same either way.
class TBlockWorkerPool {
 public:
  TBlockWorkerPool(int level, std::size_t blockSize, unsigned maxThreads, const TBlockCoder& coder = {});
  ~TBlockWorkerPool();
  TBlockWorkerPool(const TBlockWorkerPool&) = delete;
  TBlockWorkerPool& operator=(const TBlockWorkerPool&) = delete;

  // Starts one more worker; false, and nothing changed, when the system has
  // no thread, or no memory for the worker's zlib stream, to give.
  bool AddWorker();
  // The submitting thread's compressor, for every task when no worker
  // started and for the tasks it takes from the queue itself; its failure
  // to start is the failure of the first block it deflates.
  void PrepareCaller();
  // Takes the oldest task nobody has started and runs it on the calling
  // thread; false when none waits or the caller's compressor did not start.
  bool RunWaitingTask();
  std::size_t Threads() const { return workers_.size(); }
  std::future<TBlockResult> Submit(TBlockTask task);

 private:
  // `feederProcessor`: where the submitting thread ran when the worker was
  // started, -1 where unknown.
  void Run(TBlockCompressor& compressor, int feederProcessor);

  int level_;
  std::size_t blockSize_;
  TBlockCoder coder_;
  std::vector<std::unique_ptr<TBlockCompressor>> compressors_;  // one per worker
  std::unique_ptr<TBlockCompressor> caller_;  // the submitting thread's
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TBlockTask> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace zarquex
