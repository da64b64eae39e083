#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/faults.h"

namespace zarquex::native {

namespace {

std::string LastError() { return std::strerror(errno); }

// True, with `text` as the cause, when the test hook fails this step.
bool Refused(TFault fault, const char* text, std::string& cause) {
  if (!FaultInjected(fault)) return false;
  cause = text;
  return true;
}

// A transfer that a signal cut short is made again.
template <class TCall>
long long Repeated(TCall call, std::string& cause) {
  for (;;) {
    const ssize_t n = call();
    if (n >= 0) return n;
    if (errno != EINTR) {
      cause = LastError();
      return -1;
    }
  }
}

}  // namespace

TFileHandle OpenForReading(const std::string& path, std::uint64_t& size, std::string& cause) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    cause = LastError();
    return kNoFile;
  }
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    ::close(fd);
    cause = known && S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file";
    return kNoFile;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

TFileHandle CreateForWriting(const std::string& path, std::string& cause) {
  if (Refused(TFault::FileCreate, "cannot create file: injected failure", cause)) return kNoFile;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) cause = LastError();
  return fd < 0 ? kNoFile : fd;
}

TFileHandle CreateTemporaryBeside(const std::string& target, std::string& path, std::string& cause,
                                  bool& refused) {
  refused = false;
  if (Refused(TFault::FileCreate, "cannot create file: injected failure", cause)) return kNoFile;
  path = target + ".XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    refused = errno == EACCES || errno == EPERM || errno == EROFS;
    cause = LastError();
    path.clear();
    return kNoFile;
  }
  // mkstemp creates the file private to the owner; a finished picture
  // should get the permissions any newly created file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

long long ReadAt(TFileHandle file, void* buffer, std::size_t count, std::uint64_t offset, std::string& cause) {
  if (Refused(TFault::FileRead, "read failed: injected failure", cause)) return -1;
  return Repeated([&] { return ::pread(static_cast<int>(file), buffer, count, static_cast<off_t>(offset)); }, cause);
}

long long WriteAt(TFileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                  std::string& cause) {
  if (Refused(TFault::FileWrite, "write failed: injected failure", cause)) return -1;
  return Repeated([&] { return ::pwrite(static_cast<int>(file), buffer, count, static_cast<off_t>(offset)); },
                  cause);
}

bool CloseFile(TFileHandle file, std::string& cause) {
  const bool injected = FaultInjected(TFault::FileClose);
  const bool closed = ::close(static_cast<int>(file)) == 0;
  if (injected) {
    cause = "close failed: injected failure";
  } else if (!closed) {
    cause = LastError();
  }
  return closed && !injected;
}

void ReleaseFile(TFileHandle file) { ::close(static_cast<int>(file)); }

bool RenameOver(const std::string& from, const std::string& to, std::string& cause) {
  if (Refused(TFault::FileRename, "rename failed: injected failure", cause)) return false;
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  cause = LastError();
  return false;
}

void RemoveFile(const std::string& path) { std::remove(path.c_str()); }

}  // namespace zarquex::native
