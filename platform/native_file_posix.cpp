#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/faults.h"
#include "platform/interrupts.h"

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

namespace {

constexpr int kNameAttempts = 100;

// Six characters of a name nobody else holds, as mkstemp picks them.
std::string RandomSuffix() {
  static constexpr char kCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
  std::string suffix = ".";
  for (int i = 0; i < 6; ++i, bits /= 62) suffix += kCharacters[bits % 62];
  return suffix;
}

bool IsRefusal(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A file with no name in the folder of `target`, or kNoFile where the
// system has no such files (another system, a file system without them, or
// no /proc to name them through).
int CreateUnnamed(const std::string& target) {
#ifdef O_TMPFILE
  if (FaultInjected(TFault::FileUnnamed)) return -1;
  const std::size_t slash = target.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)target;
  return -1;
#endif
}

}  // namespace

TFileHandle CreateReplacement(const std::string& target, TInterruptCleanup& cleanup, bool& unnamed,
                              std::string& cause, bool& refused) {
  refused = false;
  unnamed = false;
  if (Refused(TFault::FileCreate, "cannot create file: injected failure", cause)) return kNoFile;
  if (const int fd = CreateUnnamed(target); fd >= 0) {
    unnamed = true;
    cleanup.Identify(fd);
    cleanup.SetPath(target + RandomSuffix());
    return fd;
  }
  // A named file, armed before it exists: an interrupt that comes as soon
  // as it is created must find its name.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    cleanup.SetPath(target + RandomSuffix());
    cleanup.Arm();
    const int fd = ::open(cleanup.CPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      cleanup.Identify(fd);
      return fd;
    }
    const int error = errno;
    cleanup.Disarm();
    if (error != EEXIST) {
      refused = IsRefusal(error);
      cause = std::strerror(error);
      cleanup.SetPath("");
      return kNoFile;
    }
  }
  cause = std::strerror(EEXIST);
  cleanup.SetPath("");
  return kNoFile;
}

bool PublishReplacement(TFileHandle file, const std::string& target, TInterruptCleanup& cleanup,
                        std::string& cause) {
  if (Refused(TFault::FileRename, "rename failed: injected failure", cause)) {
    ReleaseFile(file);
    return false;
  }
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  auto linkTo = [&](const char* name) {
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0;
  };
  if (linkTo(target.c_str())) {
    // No older picture: the finished file has its name, in one step.
    if (CloseFile(file, cause)) return true;
    ::unlink(target.c_str());
    return false;
  }
  if (errno != EEXIST) {
    cause = LastError();
    ReleaseFile(file);
    return false;
  }
  // An older picture is replaced in one step by a rename, which needs a
  // name to move: the temporary name lives from the link to the rename,
  // armed, so that an interrupt in between removes it.
  for (int attempt = 0;; ++attempt) {
    cleanup.Arm();
    if (linkTo(cleanup.CPath())) break;
    const int error = errno;
    cleanup.Disarm();
    if (error != EEXIST || attempt + 1 == kNameAttempts) {
      cause = std::strerror(error);
      ReleaseFile(file);
      return false;
    }
    cleanup.SetPath(target + RandomSuffix());
  }
  bool done = CloseFile(file, cause);
  if (done && std::rename(cleanup.CPath(), target.c_str()) != 0) {
    cause = LastError();
    done = false;
  }
  if (!done) ::unlink(cleanup.CPath());
  cleanup.Disarm();
  return done;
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
