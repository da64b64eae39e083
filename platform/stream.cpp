#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/faults.h"

#ifdef _WIN32
#include <io.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarquex {

namespace {

constexpr std::size_t kReadBufferSize = 64 * 1024;
constexpr std::size_t kWriteBufferSize = 256 * 1024;

FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

std::string SystemError(int err) { return std::strerror(err); }

#ifdef _WIN32
int OpenRead(const std::string& path) { return ::_open(path.c_str(), _O_RDONLY | _O_BINARY); }
int OpenWrite(const std::string& path) {
  return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long PRead(int fd, void* buf, std::size_t n, std::uint64_t off) {
  if (::_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return ::_read(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
long long PWrite(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  if (::_lseeki64(fd, static_cast<long long>(off), SEEK_SET) < 0) return -1;
  return ::_write(fd, buf, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
}
int CloseFd(int fd) { return ::_close(fd); }
std::uint64_t FileSizeOf(int fd) {
  long long end = ::_lseeki64(fd, 0, SEEK_END);
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}
#else
int OpenRead(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }
int OpenWrite(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long long PRead(int fd, void* buf, std::size_t n, std::uint64_t off) {
  return ::pread(fd, buf, n, static_cast<off_t>(off));
}
long long PWrite(int fd, const void* buf, std::size_t n, std::uint64_t off) {
  return ::pwrite(fd, buf, n, static_cast<off_t>(off));
}
int CloseFd(int fd) { return ::close(fd); }
std::uint64_t FileSizeOf(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}
#endif

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }
bool FileFaultInjected(FileOp op) { return Hook() && Hook()(op); }

// ---- TMemoryStream ----

void TMemoryStream::Seek(std::uint64_t position) {
  if (position > data_.size()) data_.resize(static_cast<std::size_t>(position), 0);
  position_ = static_cast<std::size_t>(position);
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= data_.size()) return 0;
  std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

// ---- TFileReadStream ----

TFileReadStream::TFileReadStream(const std::string& path) {
  int fd = OpenRead(path);
  if (fd < 0) {
    openError_ = SystemError(errno);
    return;
  }
#ifndef _WIN32
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    openError_ = "is a directory";
    return;
  }
#endif
  handle_ = fd;
  size_ = FileSizeOf(fd);
}

TFileReadStream::~TFileReadStream() {
  if (IsOpen()) CloseFd(static_cast<int>(handle_));
}

bool TFileReadStream::Fill(std::uint64_t position) {
  buffer_.resize(kReadBufferSize);
  std::size_t got = 0;
  while (got < buffer_.size()) {
    long long n = PRead(static_cast<int>(handle_), buffer_.data() + got, buffer_.size() - got, position + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      readFailed_ = true;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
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
  if (FileFaultInjected(FileOp::Create)) {
    Fail("cannot create file: injected failure");
    return;
  }
  int fd = OpenWrite(path);
  if (fd < 0) {
    Fail(SystemError(errno));
    return;
  }
  handle_ = fd;
}

TFileWriteStream::~TFileWriteStream() {
  if (IsOpen()) CloseFd(static_cast<int>(handle_));
}

bool TFileWriteStream::FlushBuffer() {
  if (pending_.empty()) return !Failed();
  std::size_t done = 0;
  while (done < pending_.size() && !Failed()) {
    if (FileFaultInjected(FileOp::Write)) {
      Fail("write failed: injected failure");
      break;
    }
    long long n = PWrite(static_cast<int>(handle_), pending_.data() + done, pending_.size() - done,
                         pendingStart_ + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(SystemError(errno));
      break;
    }
    if (n == 0) {
      Fail("write failed: no space");
      break;
    }
    done += static_cast<std::size_t>(n);
  }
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
  if (pending_.empty()) pendingStart_ = position_;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  pending_.insert(pending_.end(), bytes, bytes + count);
  position_ += count;
  size_ = std::max(size_, position_);
  if (pending_.size() >= kWriteBufferSize && !FlushBuffer()) return 0;
  return count;
}

bool TFileWriteStream::Close() {
  if (!IsOpen()) {
    if (!Failed()) Fail("file is not open");
    return false;
  }
  FlushBuffer();
  int fd = static_cast<int>(handle_);
  handle_ = kNoHandle;
  bool injected = FileFaultInjected(FileOp::Close);
  int rc = CloseFd(fd);
  if (injected) {
    Fail("close failed: injected failure");
  } else if (rc != 0) {
    Fail(SystemError(errno));
  }
  return !Failed();
}

// ---- TReplaceFileStream ----

TReplaceFileStream::TReplaceFileStream(const std::string& target) : target_(target) {
  if (FileFaultInjected(FileOp::Create)) {
    Fail("cannot create file: injected failure");
    return;
  }
#ifdef _WIN32
  tempPath_ = target + "." + std::to_string(::_getpid()) + ".tmp";
  int fd = OpenWrite(tempPath_);
#else
  tempPath_ = target + ".XXXXXX";
  int fd = ::mkstemp(tempPath_.data());
  if (fd >= 0) {
    // mkstemp creates the file private to the owner; a finished picture
    // should get the permissions any newly created file would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
#endif
  if (fd < 0) {
    Fail(SystemError(errno));
    tempPath_.clear();
    return;
  }
  Adopt(fd);
}

TReplaceFileStream::~TReplaceFileStream() {
  if (!committed_ && !tempPath_.empty()) {
    if (IsOpen()) Close();
    std::remove(tempPath_.c_str());
  }
}

bool TReplaceFileStream::Commit() {
  if (committed_) return true;
  if (!Close()) return false;
  if (FileFaultInjected(FileOp::Rename)) {
    Fail("rename failed: injected failure");
    return false;
  }
#ifdef _WIN32
  ::_unlink(target_.c_str());
#endif
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Fail(SystemError(errno));
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace zarquex
