#include "platform/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "platform/faults.h"

#ifdef _WIN32
#include "platform/windows_api.h"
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

// The few system calls the file streams make, one set per system. A handle
// is the system's own (a file descriptor or a HANDLE) held in an intptr_t;
// -1 stands for none on both.
constexpr std::intptr_t kNone = -1;

#ifdef _WIN32
// Windows moves at most 4 GiB - 1 per ReadFile or WriteFile call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNone : reinterpret_cast<std::intptr_t>(handle);
}

// The system's text for the calling thread's last error, without the
// trailing full stop and line end that FormatMessage adds.
std::string LastError() {
  DWORD code = ::GetLastError();
  char text[512] = {};
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
  std::string message(text, n);
  while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' ' ||
                              message.back() == '.'))
    message.pop_back();
  if (message.empty()) message = "system error " + std::to_string(code);
  return message;
}
bool Interrupted() { return false; }  // file I/O on Windows is not cut short by signals

// The ROM: read-only, and others may read it at the same time.
std::intptr_t OpenRead(const std::string& path) {
  return FromHandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}
// `disposition` is CREATE_ALWAYS (create or truncate) or CREATE_NEW (fail
// if the name is taken); readers may look at the file while it is written.
std::intptr_t OpenWrite(const std::string& path, DWORD disposition = CREATE_ALWAYS) {
  return FromHandle(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}
bool MoveTo(std::intptr_t handle, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(AsHandle(handle), to, nullptr, FILE_BEGIN) != 0;
}
long long PRead(std::intptr_t handle, void* buf, std::size_t n, std::uint64_t off) {
  DWORD got = 0;
  if (!MoveTo(handle, off) ||
      !::ReadFile(AsHandle(handle), buf, static_cast<DWORD>(std::min(n, kMaxTransfer)), &got, nullptr))
    return -1;
  return got;
}
long long PWrite(std::intptr_t handle, const void* buf, std::size_t n, std::uint64_t off) {
  DWORD put = 0;
  if (!MoveTo(handle, off) ||
      !::WriteFile(AsHandle(handle), buf, static_cast<DWORD>(std::min(n, kMaxTransfer)), &put, nullptr))
    return -1;
  return put;
}
bool CloseNative(std::intptr_t handle) { return ::CloseHandle(AsHandle(handle)) != 0; }
std::uint64_t FileSizeOf(std::intptr_t handle) {
  LARGE_INTEGER size{};
  if (::GetFileType(AsHandle(handle)) != FILE_TYPE_DISK || !::GetFileSizeEx(AsHandle(handle), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}
bool IsDirectory(const std::string& path) {
  DWORD attrs = ::GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
#else
std::string LastError() { return std::strerror(errno); }
bool Interrupted() { return errno == EINTR; }

// Without O_NONBLOCK, opening a FIFO waits for a writer.
std::intptr_t OpenRead(const std::string& path) {
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}
std::intptr_t OpenWrite(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}
long long PRead(std::intptr_t fd, void* buf, std::size_t n, std::uint64_t off) {
  return ::pread(static_cast<int>(fd), buf, n, static_cast<off_t>(off));
}
long long PWrite(std::intptr_t fd, const void* buf, std::size_t n, std::uint64_t off) {
  return ::pwrite(static_cast<int>(fd), buf, n, static_cast<off_t>(off));
}
bool CloseNative(std::intptr_t fd) { return ::close(static_cast<int>(fd)) == 0; }
std::uint64_t FileSizeOf(std::intptr_t fd) {
  struct stat st {};
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}
#endif

}  // namespace

void SetFileFaultHook(FileFaultHook hook) { Hook() = std::move(hook); }
bool FileFaultInjected(FileOp op) { return Hook() && Hook()(op); }

void TStream::Fail(std::string cause) {
  if (!error_.empty()) return;
  error_ = std::move(cause);
  if (error_.empty()) error_ = "write failed";
}

bool TStream::WriteAll(const void* buffer, std::size_t count) {
  if (count == 0) return !Failed();
  if (Write(buffer, count) != count) Fail("write failed");
  return !Failed();
}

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
  if (count == 0 || Failed()) return 0;
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

// ---- TFileReadStream ----

TFileReadStream::TFileReadStream(const std::string& path) {
  std::intptr_t handle = OpenRead(path);
  if (handle == kNone) {
    openError_ = LastError();
#ifdef _WIN32
    // Windows refuses to open a directory with a vaguer "access denied".
    if (IsDirectory(path)) openError_ = "is a directory";
#endif
    return;
  }
#ifdef _WIN32
  const bool regular = ::GetFileType(AsHandle(handle)) == FILE_TYPE_DISK;
  const bool directory = false;  // CreateFileA refused it above
#else
  struct stat st {};
  const bool known = ::fstat(static_cast<int>(handle), &st) == 0;
  const bool regular = known && S_ISREG(st.st_mode);
  const bool directory = known && S_ISDIR(st.st_mode);
#endif
  if (!regular) {
    CloseNative(handle);
    openError_ = directory ? "is a directory" : "is not a regular file";
    return;
  }
  handle_ = handle;
  size_ = FileSizeOf(handle);
}

TFileReadStream::~TFileReadStream() {
  if (IsOpen()) CloseNative(handle_);
}

bool TFileReadStream::Fill(std::uint64_t position) {
  buffer_.resize(kReadBufferSize);
  std::size_t got = 0;
  while (got < buffer_.size()) {
    long long n = PRead(handle_, buffer_.data() + got, buffer_.size() - got, position + got);
    if (n < 0) {
      if (Interrupted()) continue;
      Fail("read error");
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
  std::intptr_t handle = OpenWrite(path);
  if (handle == kNone) {
    Fail(LastError());
    return;
  }
  handle_ = handle;
}

TFileWriteStream::~TFileWriteStream() {
  if (IsOpen()) CloseNative(handle_);
}

bool TFileWriteStream::FlushBuffer() {
  if (pending_.empty()) return !Failed();
  std::size_t done = 0;
  while (done < pending_.size() && !Failed()) {
    if (FileFaultInjected(FileOp::Write)) {
      Fail("write failed: injected failure");
      break;
    }
    long long n = PWrite(handle_, pending_.data() + done, pending_.size() - done, pendingStart_ + done);
    if (n < 0) {
      if (Interrupted()) continue;
      Fail(LastError());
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
  // The whole buffer at the first write, before a caller takes the rest of
  // the memory for its own work: growing it later could fail half-way.
  if (pending_.capacity() < kWriteBufferSize) pending_.reserve(kWriteBufferSize);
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
  std::intptr_t handle = handle_;
  handle_ = kNoHandle;
  bool injected = FileFaultInjected(FileOp::Close);
  bool closed = CloseNative(handle);
  if (injected) {
    Fail("close failed: injected failure");
  } else if (!closed) {
    Fail(LastError());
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
  // A name beside the target that nobody else holds, as mkstemp finds one.
  std::intptr_t fd = kNone;
  for (unsigned attempt = 0; attempt < 100 && fd == kNone; ++attempt) {
    tempPath_ = target + "." + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    fd = OpenWrite(tempPath_, CREATE_NEW);
    if (fd == kNone && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
#else
  tempPath_ = target + ".XXXXXX";
  std::intptr_t fd = ::mkstemp(tempPath_.data());
  if (fd >= 0) {
    // mkstemp creates the file private to the owner; a finished picture
    // should get the permissions any newly created file would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(static_cast<int>(fd), 0666 & ~mask);
  }
#endif
  if (fd == kNone) {
    Fail(LastError());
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
  // Replaces the target in one step, and only once the data is on disk.
  if (!::MoveFileExA(tempPath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(LastError());
    return false;
  }
#else
  if (std::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    Fail(LastError());
    return false;
  }
#endif
  committed_ = true;
  return true;
}

}  // namespace zarquex
