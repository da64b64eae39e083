// Streams: one position, Seek from the beginning, Read that delivers what is
// there and never fails, Write at the position. The ROM is read through a
// TFileReadStream, unpacked data lives in TMemoryStreams, and files are
// written through TFileWriteStream or, when a half-written file must never
// be seen, TReplaceFileStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/interrupts.h"
#include "platform/result.h"

namespace zarquex {

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  virtual void Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual std::uint64_t Size() const = 0;
  // Delivers at most `count` bytes from the position on and returns how many.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Returns how many bytes were written; fewer than `count` means failure.
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;

  std::size_t Read(std::span<std::uint8_t> buffer) { return Read(buffer.data(), buffer.size()); }
  std::size_t Write(std::span<const std::uint8_t> bytes) { return Write(bytes.data(), bytes.size()); }

  // Everything that reads from or writes into a stream reports its failures
  // here, so the one who started the work learns the first cause from the
  // stream. A failed stream stays failed; later causes are dropped.
  bool Failed() const { return failed_; }
  const std::string& Error() const { return failure_.Cause; }
  // The first failure, with its kind, to pass on.
  const TFailure& Failure() const { return failure_; }
  void Fail(std::string cause);
  void Fail(TFailure failure);
  // Write of all `count` bytes; false (and the stream failed) otherwise.
  bool WriteAll(const void* buffer, std::size_t count);

 private:
  bool failed_ = false;
  TFailure failure_;
};

// A growable byte buffer with a position. Seeking past the end grows it with
// zero bytes; writing past the end grows it. Once failed it takes no more.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

  void Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return data_.size(); }
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  using TStream::Read;
  using TStream::Write;

  std::span<const std::uint8_t> Data() const { return data_; }
  std::vector<std::uint8_t>& Bytes() { return data_; }
  void Reserve(std::size_t bytes) { data_.reserve(bytes); }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
};

// Read-only view of a regular file, buffered so that one-byte reads stay
// cheap. A file that cannot be opened, or is no regular file (a FIFO or a
// device could keep a reader waiting for ever), gives a stream that delivers
// nothing; IsOpen() and OpenError() tell the opener why. A read of the file
// that fails (rather than merely ends) fails the stream with "read error";
// what was read before stays readable.
class TFileReadStream final : public TStream {
 public:
  explicit TFileReadStream(const std::string& path);
  ~TFileReadStream() override;

  bool IsOpen() const { return handle_ != kNoHandle; }
  const std::string& OpenError() const { return openError_; }

  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void*, std::size_t) override { return 0; }
  using TStream::Read;
  using TStream::Write;

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  bool Fill(std::uint64_t position);

  std::intptr_t handle_ = kNoHandle;
  std::string openError_;
  std::uint64_t size_ = 0;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
};

// Writes a file from the start, creating it or replacing its contents.
// Every failure is remembered; Close() reports whether all went through.
class TFileWriteStream : public TStream {
 public:
  explicit TFileWriteStream(const std::string& path);
  ~TFileWriteStream() override;

  bool IsOpen() const { return handle_ != kNoHandle; }
  // Closes the file; false (with Error()) if anything failed, the close included.
  bool Close();

  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t Write(const void* buffer, std::size_t count) override;
  using TStream::Read;
  using TStream::Write;

 protected:
  TFileWriteStream() = default;
  void Adopt(std::intptr_t handle) { handle_ = handle; }
  // The open handle, which the stream no longer owns (nothing pending is
  // written: flush first).
  std::intptr_t TakeHandle() {
    const std::intptr_t handle = handle_;
    handle_ = kNoHandle;
    return handle;
  }
  bool FlushBuffer();
  std::intptr_t Handle() const { return handle_; }

 private:
  static constexpr std::intptr_t kNoHandle = -1;
  std::intptr_t handle_ = kNoHandle;
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> pending_;  // bytes not yet handed to the system
  std::uint64_t pendingStart_ = 0;
};

// Writes the file that is to replace `target` and, on Commit(), gives it
// the target's name in one step. Until then the target is untouched and
// nobody sees the new file under the target's name: where the system
// allows, it has no name at all (Unnamed()), so that nothing of it can be
// left behind, not even by a killed process; elsewhere it has a temporary
// name beside the target, which an interrupt (see platform/interrupts.h)
// or a stream destroyed without a successful Commit() removes.
//
// Commit() makes the file's data durable before the name moves and the
// folder's names durable after, so that a power cut once Commit() has
// succeeded leaves the new file, and one before it the older file. A file
// system that cannot sync at all is no failure: Unsynced() says so.
class TReplaceFileStream final : public TFileWriteStream {
 public:
  explicit TReplaceFileStream(const std::string& target);
  ~TReplaceFileStream() override;

  bool Commit();
  bool Unnamed() const { return unnamed_; }
  // The name the file has now (empty when it has none), or has for a moment
  // while Commit() replaces an existing target.
  const std::string& TemporaryPath() const { return cleanup_.Path(); }
  // True when the target's directory refused the new file: no permission to
  // create files there, or a read-only file system. Every other failure,
  // such as a full disk or a name taken by a directory, leaves it false.
  bool CreateRefused() const { return createRefused_; }
  // The system's words when the file system refused to sync the file or
  // its folder (the file is saved, but may not survive a power cut); empty
  // when both were synced.
  const std::string& Unsynced() const { return unsynced_; }

 private:
  void Synced(native::TSyncResult result, const std::string& cause);

  std::string target_;
  native::TFileHandle folder_ = native::kNoFile;
  std::string unsynced_;
  TInterruptCleanup cleanup_;
  bool unnamed_ = false;
  bool committed_ = false;
  bool createRefused_ = false;
};

}  // namespace zarquex
