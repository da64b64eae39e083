/*
 * Carries bytes between callers and a vector or a native file, with a failure state in the base
 * class that keeps the first cause. File reads go through a 64 KiB window loaded at the current
 * position; file writes gather in a pending run that is handed over at its own offset when it is
 * large enough, when the position jumps, or on closing. A write stream destroyed before that drops
 * what is pending. A replacing stream writes the same way, but its target changes only through a
 * commit.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/native_file.h"

namespace zarquex {

namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr std::size_t kWriteBufferSize = 256 * 1024;

}  // namespace

void TStream::Fail(std::string cause) { Fail(zarquex::Failure(std::move(cause))); }

void TStream::Fail(TFailure failure) {
  if (failed_) return;
  failed_ = true;
  failure_ = std::move(failure);
  // Error() is thus never empty once the stream has failed.
  if (failure_.Cause.empty()) failure_.Cause = "write failed";
}

bool TStream::WriteAll(const void* buffer, std::size_t count) {
  if (count == 0) return !Failed();
  // A cause that Write recorded itself wins, as this later one is dropped.
  if (Write(buffer, count) != count) Fail("write failed");
  return !Failed();
}

// ---- TMemoryStream ----

void TMemoryStream::Seek(std::uint64_t position) {
  if (position > data_.size()) data_.resize(static_cast<std::size_t>(position), 0);
  position_ = static_cast<std::size_t>(position);
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Bytes() lets a caller shrink the vector below the position; without this test the subtraction
  // would wrap.
  if (position_ >= data_.size()) return 0;
  std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0 || Failed()) return 0;
  // Only the part past the end grows the data: with 10 bytes held, 5 written at position 8 make
  // 13.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

// ---- TFileReadStream ----

TFileReadStream::TFileReadStream(const std::string& path) {
  // A failed open leaves its cause in openError_ and does not fail the stream.
  handle_ = native::OpenForReading(path, size_, openError_);
}

TFileReadStream::~TFileReadStream() {
  if (IsOpen()) native::ReleaseFile(handle_);
}

// Loads the window from `position`, asking again after a short read until it is full or the file
// ends. Bytes got before an error are kept and still delivered.
bool TFileReadStream::Fill(std::uint64_t position) {
  buffer_.resize(kReadBufferSize);
  std::size_t got = 0;
  while (got < buffer_.size()) {
    std::string cause;
    const long long n = native::ReadAt(handle_, buffer_.data() + got, buffer_.size() - got, position + got, cause);
    if (n < 0) {
      Fail("read error");
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cut to what arrived, so that Read's range test never takes unfilled bytes for file data.
  buffer_.resize(got);
  bufferStart_ = position;
  return got > 0;
}

std::size_t TFileReadStream::Read(void* buffer, std::size_t count) {
  if (!IsOpen() || count == 0 || position_ >= size_) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count && position_ < size_) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + buffer_.size()) {
      // An empty window ends the loop even below size_, as when the file has shrunk since it was
      // opened.
      if (!Fill(position_)) break;
    }
    std::size_t offset = static_cast<std::size_t>(position_ - bufferStart_);
    std::size_t n = std::min(count - done, buffer_.size() - offset);
    std::memcpy(out + done, buffer_.data() + offset, n);
    done += n;
    position_ += n;
  }
  return done;
}

// ---- TFileWriteStream ----

TFileWriteStream::TFileWriteStream(const std::string& path) {
  std::string cause;
  handle_ = native::CreateForWriting(path, cause);
  if (!IsOpen()) Fail(std::move(cause));
}

TFileWriteStream::~TFileWriteStream() {
  if (IsOpen()) native::ReleaseFile(handle_);
}

bool TFileWriteStream::FlushBuffer() {
  if (pending_.empty()) return !Failed();
  std::size_t done = 0;
  while (done < pending_.size() && !Failed()) {
    std::string cause;
    const long long n =
        native::WriteAt(handle_, pending_.data() + done, pending_.size() - done, pendingStart_ + done, cause);
    if (n < 0) {
      Fail(std::move(cause));
      break;
    }
    // Without this, a system that takes nothing would keep the loop running for ever.
    if (n == 0) {
      Fail("write failed: no space");
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cleared after a failure too: the bytes are given up, and Write refuses more once the stream
  // has failed.
  pending_.clear();
  return !Failed();
}

std::size_t TFileWriteStream::Write(const void* buffer, std::size_t count) {
  if (!IsOpen() || Failed() || count == 0) return 0;
  // Keep the pending bytes contiguous with the position; a Seek elsewhere
  // first hands over what is waiting.
  if (!pending_.empty() && position_ != pendingStart_ + pending_.size()) {
    if (!FlushBuffer()) return 0;
  }
  // A new run begins here. After 100 bytes from 0 and Seek(40), 40 differs from 0 + 100, so those
  // are flushed and the run starts at 40.
  if (pending_.empty()) pendingStart_ = position_;
  // The whole buffer at the first write, before a caller takes the rest of
  // the memory for its own work: growing it later could fail half-way.
  if (pending_.capacity() < kWriteBufferSize) pending_.reserve(kWriteBufferSize);
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  pending_.insert(pending_.end(), bytes, bytes + count);
  position_ += count;
  // The furthest end written so far; rewriting earlier bytes does not lower it.
  size_ = std::max(size_, position_);
  if (pending_.size() >= kWriteBufferSize && !FlushBuffer()) return 0;
  return count;
}

bool TFileWriteStream::Close() {
  if (!IsOpen()) {
    if (!Failed()) Fail("file is not open");
    return false;
  }
  // The result shows in Failed() below; the handle has to be closed either way.
  FlushBuffer();
  const std::intptr_t handle = handle_;
  // Forgotten before the close, so that the destructor cannot release it a second time.
  handle_ = kNoHandle;
  std::string cause;
  if (!native::CloseFile(handle, cause)) Fail(std::move(cause));
  return !Failed();
}

// ---- TReplaceFileStream ----

TReplaceFileStream::TReplaceFileStream(const std::string& target) : target_(target) {
  std::string cause;
  const std::intptr_t handle =
      native::CreateReplacement(target, folder_, cleanup_, unnamed_, cause, createRefused_);
  if (handle == native::kNoFile) {
    Fail(std::move(cause));
    return;
  }
  Adopt(handle);
}

TReplaceFileStream::~TReplaceFileStream() {
  if (!committed_) {
    // An unnamed file goes with its handle; a named one is removed before
    // the interrupt handler lets go of its name.
    if (IsOpen()) native::ReleaseFile(TakeHandle());
    if (!unnamed_ && cleanup_.Armed()) native::RemoveFile(folder_, cleanup_.Path());
  }
  cleanup_.Disarm();
  // Released last, because RemoveFile above still needs the folder.
  if (folder_ != native::kNoFile) native::ReleaseFile(folder_);
}

void TReplaceFileStream::Synced(native::TSyncResult result, const std::string& cause) {
  // The first refusal is kept, so the file's words win over the folder's.
  if (result == native::TSyncResult::Unsupported && unsynced_.empty()) unsynced_ = cause;
}

bool TReplaceFileStream::Commit() {
  if (committed_) return true;
  std::string cause;
  if (!IsOpen() || !FlushBuffer()) {
    if (!Failed()) Fail("file is not open");
    return false;
  }
  if (unnamed_) {
    // TakeHandle gives the handle away before the outcome is known, so the destructor will not
    // release it.
    if (!native::PublishReplacement(TakeHandle(), folder_, target_, cleanup_, cause, unsynced_)) {
      Fail(std::move(cause));
      return false;
    }
    committed_ = true;
    return true;
  }
  // The data is durable before the name moves, so that a power cut leaves
  // the older file or the complete new one.
  const native::TSyncResult data = native::SyncFile(Handle(), cause);
  if (data == native::TSyncResult::Failed) {
    Fail(std::move(cause));
    return false;
  }
  Synced(data, cause);
  // A failure reported only on closing still stops here, with the target untouched.
  if (!Close()) return false;
  // Lives to the end of the function, so the rename and the disarming of the moved name both fall
  // within it.
  const TInterruptHoldBack holdBack;
  const std::string to = folder_ != native::kNoFile ? native::NameInFolder(target_) : target_;
  if (!native::RenameOver(folder_, cleanup_.Path(), to, cause)) {
    Fail(std::move(cause));
    return false;
  }
  cleanup_.Disarm();
  committed_ = true;
  const native::TSyncResult names = native::SyncFolder(folder_, cause);
  if (names == native::TSyncResult::Failed) {
    // The new file has its name; only its lasting through a power cut is
    // in doubt, and the run says so.
    Fail(std::move(cause));
    return false;
  }
  Synced(names, cause);
  return true;
}

}  // namespace zarquex
