#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The folder part of a path, "." for a bare name.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The target's folder, for reading (so that it can be synced); where it may
// only be searched, a handle that names files in it but cannot sync it.
int OpenFolder(const std::string& target) {
  const std::string folder = FolderOf(target);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A file with no name in `folder`, or -1 where the system has no such files
// (another system, a file system without them, or no /proc to name them
// through).
int CreateUnnamed(int folder) {
#ifdef O_TMPFILE
  if (FaultInjected(TFault::FileUnnamed)) return -1;
  const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)folder;
  return -1;
#endif
}

// A temporary name for `name`, made relative to its folder: the path to
// it is never longer than the target's. It stays within a name's own limit.
std::string TemporaryName(const std::string& name) {
  constexpr std::size_t kNameMax = 255;
  const std::string suffix = RandomSuffix();
  return name.substr(0, std::min(name.size(), kNameMax - suffix.size())) + suffix;
}

TSyncResult Synced(int fd, std::string& cause, TFault fault) {
  if (FaultInjected(fault)) {
    cause = "sync failed: injected failure";
    return TSyncResult::Failed;
  }
  if (FaultInjected(TFault::SyncUnsupported)) {
    cause = std::strerror(EINVAL);
    return TSyncResult::Unsupported;
  }
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    cause = LastError();
    // A file system that cannot sync at all, or a folder that may only be
    // searched (opened without reading).
    return errno == EINVAL || errno == ENOTSUP || errno == EBADF ? TSyncResult::Unsupported : TSyncResult::Failed;
  }
  return TSyncResult::Done;
}

}  // namespace

std::string NameInFolder(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TFileHandle CreateReplacement(const std::string& target, TFileHandle& folder, TInterruptCleanup& cleanup,
                              bool& unnamed, std::string& cause, bool& refused) {
  refused = false;
  unnamed = false;
  folder = kNoFile;
  if (Refused(TFault::FileCreate, "cannot create file: injected failure", cause)) return kNoFile;
  const int dir = OpenFolder(target);
  if (dir < 0) {
    refused = IsRefusal(errno);
    cause = LastError();
    return kNoFile;
  }
  const std::string name = NameInFolder(target);
  auto giveUp = [&](int fd, std::string why) {
    if (fd >= 0) ::close(fd);
    ::close(dir);
    cleanup.SetPath("");
    cause = std::move(why);
    return kNoFile;
  };
  if (const int fd = CreateUnnamed(dir); fd >= 0) {
    unnamed = true;
    cleanup.Identify(fd);
    // Armed already, while the name holds nothing: the slot is the save's
    // from its start, and the handler removes the name only once it holds
    // this file.
    cleanup.SetPath(TemporaryName(name), dir);
    if (!cleanup.Arm()) return giveUp(fd, kNoArmedSlot);
    folder = dir;
    return fd;
  }
  // A named file, armed before it exists: an interrupt that comes as soon
  // as it is created must find its name.
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    int fd = -1;
    int error = 0;
    {
      // A stop signal handled on another thread must not look at the slot
      // before the name is made and miss it.
      const TInterruptHoldBack holdBack;
      cleanup.SetPath(TemporaryName(name), dir);
      if (!cleanup.Arm()) return giveUp(-1, kNoArmedSlot);
      fd = ::openat(dir, cleanup.CPath(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = errno;
      if (fd >= 0) cleanup.Identify(fd);
    }
    if (fd >= 0) {
      folder = dir;
      return fd;
    }
    cleanup.Disarm();
    if (error != EEXIST) {
      refused = IsRefusal(error);
      return giveUp(-1, std::strerror(error));
    }
  }
  return giveUp(-1, std::strerror(EEXIST));
}

bool PublishReplacement(TFileHandle file, TFileHandle folder, const std::string& target, TInterruptCleanup& cleanup,
                        std::string& cause, std::string& unsynced) {
  // A refused sync is noted, once, and the save goes on.
  auto synced = [&](TSyncResult result, const std::string& why) {
    if (result == TSyncResult::Unsupported && unsynced.empty()) unsynced = why;
    return result != TSyncResult::Failed;
  };
  if (Refused(TFault::FileRename, "rename failed: injected failure", cause)) {
    ReleaseFile(file);
    return false;
  }
  // The data first: a name that outlives a power cut must hold all of it.
  if (!synced(SyncFile(file, cause), cause)) {
    ReleaseFile(file);
    return false;
  }
  const int dir = static_cast<int>(folder);
  const std::string name = NameInFolder(target);
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  auto linkTo = [&](const char* to) { return ::linkat(AT_FDCWD, self.c_str(), dir, to, AT_SYMLINK_FOLLOW) == 0; };
  if (linkTo(name.c_str())) {
    // No older picture: the finished file has its name, in one step.
    if (!CloseFile(file, cause)) {
      ::unlinkat(dir, name.c_str(), 0);
      return false;
    }
    return synced(SyncFolder(folder, cause), cause);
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
    bool linked = false;
    int error = 0;
    {
      const TInterruptHoldBack holdBack;
      if (!cleanup.Arm()) {
        cause = kNoArmedSlot;
        ReleaseFile(file);
        return false;
      }
      linked = linkTo(cleanup.CPath());
      error = errno;
    }
    if (linked) break;
    cleanup.Disarm();
    if (error != EEXIST || attempt + 1 == kNameAttempts) {
      cause = std::strerror(error);
      ReleaseFile(file);
      return false;
    }
    cleanup.SetPath(TemporaryName(name), folder);
  }
  bool done = CloseFile(file, cause);
  if (done && ::renameat(dir, cleanup.CPath(), dir, name.c_str()) != 0) {
    cause = LastError();
    done = false;
  }
  if (!done) ::unlinkat(dir, cleanup.CPath(), 0);
  cleanup.Disarm();
  return done && synced(SyncFolder(folder, cause), cause);
}

TSyncResult SyncFile(TFileHandle file, std::string& cause) {
  return Synced(static_cast<int>(file), cause, TFault::FileSync);
}

TSyncResult SyncFolder(TFileHandle folder, std::string& cause) {
  if (folder == kNoFile) return TSyncResult::Done;
  return Synced(static_cast<int>(folder), cause, TFault::FolderSync);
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

bool RenameOver(TFileHandle folder, const std::string& from, const std::string& to, std::string& cause) {
  if (Refused(TFault::FileRename, "rename failed: injected failure", cause)) return false;
  const int dir = folder == kNoFile ? AT_FDCWD : static_cast<int>(folder);
  if (::renameat(dir, from.c_str(), dir, to.c_str()) == 0) return true;
  cause = LastError();
  return false;
}

void RemoveFile(TFileHandle folder, const std::string& path) {
  ::unlinkat(folder == kNoFile ? AT_FDCWD : static_cast<int>(folder), path.c_str(), 0);
}

}  // namespace zarquex::native
