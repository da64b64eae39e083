#include "platform/filesystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/quoted.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarquex {

bool FileExists(const std::string& path) {
#ifdef _WIN32
  DWORD attrs = ::GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
#endif
}

bool DirectoryExists(const std::string& path) {
#ifdef _WIN32
  DWORD attrs = ::GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
#else
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
#endif
}

TResult<TFileKind> FileKindOf(const std::string& path) {
#ifdef _WIN32
  const DWORD attrs = ::GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return Failure(SystemErrorText(::GetLastError()));
  if ((attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) return TFileKind::Directory;
  // Devices (NUL, COM1, CON) and pipes have attributes too; only the
  // handle's type tells them from a file on disk. Asking for no access
  // opens without reading or waiting.
  const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // One that cannot be opened even so is left to the reader, which says why.
  if (handle == INVALID_HANDLE_VALUE) return TFileKind::Regular;
  const DWORD type = ::GetFileType(handle);
  ::CloseHandle(handle);
  return type == FILE_TYPE_DISK ? TFileKind::Regular : TFileKind::Other;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Failure(std::strerror(errno));
  if (S_ISREG(st.st_mode)) return TFileKind::Regular;
  return S_ISDIR(st.st_mode) ? TFileKind::Directory : TFileKind::Other;
#endif
}

std::string NotADirectoryCause() {
#ifdef _WIN32
  return SystemErrorText(ERROR_DIRECTORY);
#else
  return std::strerror(ENOTDIR);
#endif
}

namespace {

// Makes the one folder `path` inside its existing parent `parent`, or
// finds it made already (by another program meanwhile, too).
TResult<void> MakeOneDirectory(const std::string& path, const std::string& parent) {
#ifdef _WIN32
  (void)parent;
  if (::CreateDirectoryA(path.c_str(), nullptr) || DirectoryExists(path)) return {};
  return Failure(SystemErrorText(::GetLastError()));
#else
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int error = errno;
    if (DirectoryExists(path)) return {};
    // A name that is taken says what it is, or what stops the way to it
    // (a loop of links).
    if (error == EEXIST) {
      const TResult<TFileKind> kind = FileKindOf(path);
      return Failure(kind ? NotADirectoryCause() : kind.Cause());
    }
    return Failure(std::strerror(error));
  }
  // The new name in the parent, on disk before anything is saved below it.
  const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return {};  // a parent that can be written but not read: nothing to sync through
  int synced = 0;
  while ((synced = ::fsync(folder)) != 0 && errno == EINTR) {
  }
  const int error = errno;
  ::close(folder);
  // A file system that cannot sync folders is no failure here: the save of
  // each file says so once a run.
  if (synced != 0 && error != EINVAL && error != ENOTSUP && error != EBADF) return Failure(std::strerror(error));
  return {};
#endif
}

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '\\' || c == '/';
#else
  return c == '/';
#endif
}

}  // namespace

TResult<void> MakeDirectories(const std::string& directory) {
  if (DirectoryExists(directory)) return {};
  // Each folder from the top down: the path up to each separator after a
  // name, then the whole path.
  std::size_t start = 0;
#ifdef _WIN32
  // A drive ("C:") or a share ("\\server\share") is there or not; it is
  // never made.
  if (directory.size() >= 2 && directory[1] == ':') start = 2;
  if (directory.size() >= 2 && IsSeparator(directory[0]) && IsSeparator(directory[1])) {
    std::size_t parts = 0;
    for (start = 2; start < directory.size() && parts < 2; ++start) {
      if (IsSeparator(directory[start])) ++parts;
    }
  }
#endif
  for (std::size_t end = start; end <= directory.size(); ++end) {
    const bool atEnd = end == directory.size();
    if (!atEnd && !IsSeparator(directory[end])) continue;
    if (end == 0 || IsSeparator(directory[end - 1])) continue;  // a leading or doubled separator
    const std::string folder = directory.substr(0, end);
    // One above that is there but no folder is left to the system's words
    // on the folder that cannot be made in it.
    if (atEnd ? DirectoryExists(folder) : FileKindOf(folder).Ok()) continue;
    std::size_t cut = folder.size();
    while (cut > 0 && !IsSeparator(folder[cut - 1])) --cut;
    const std::string parent = cut == 0 ? std::string(".") : folder.substr(0, cut);
    if (TResult<void> made = MakeOneDirectory(folder, parent); !made) {
      return Failure(atEnd ? made.Cause() : "cannot make " + Quoted(folder) + ": " + made.Cause());
    }
  }
  if (!DirectoryExists(directory)) return Failure(NotADirectoryCause());
  return {};
}

std::string ProgramDirectory() {
#ifdef _WIN32
  // Room for 512 characters covers nearly every path; a longer one comes
  // back cut short (the result fills the whole room), so ask again with more
  // room rather than cut a wrong directory out of it.
  std::vector<char> buf(512);
  DWORD n = 0;
  while (true) {
    n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) break;
    if (buf.size() >= 32768) return "";  // longer than any Windows path
    buf.resize(buf.size() * 2);
  }
  std::string path(buf.data(), n);
  auto cut = path.find_last_of('\\');
#else
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  std::string path(buf.data(), static_cast<std::size_t>(n));
  auto cut = path.find_last_of('/');
#endif
  if (cut == std::string::npos) return "";
  return path.substr(0, cut + 1);
}

std::string CurrentDirectory() {
#ifdef _WIN32
  const DWORD size = ::GetCurrentDirectoryA(0, nullptr);
  if (size == 0) return "";
  std::vector<char> buf(size);
  const DWORD n = ::GetCurrentDirectoryA(size, buf.data());
  if (n == 0 || n >= size) return "";
  return DirectoryPrefix(std::string(buf.data(), n));
#else
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() >= (std::size_t{1} << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  return DirectoryPrefix(buf.data());
#endif
}

std::string TemporaryNameBeside(const std::string& path, std::uint32_t tag, unsigned attempt) {
  auto base36 = [](std::uint64_t value) {
    std::string digits;
    do {
      digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
      value /= 36;
    } while (value != 0);
    return digits;
  };
  const std::string mark = "~" + base36(tag) + "-" + base36(attempt);
  const std::string ending = mark + ".tmp";
#ifdef _WIN32
  const std::size_t separator = path.find_last_of("/\\:");
#else
  const std::size_t separator = path.find_last_of('/');
#endif
  const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::size_t nameLength = path.size() - nameStart;
  // The name keeps as much of its start as the ending leaves room for, so
  // that someone who finds the file left over can tell what it was.
  if (nameLength >= ending.size()) return path.substr(0, path.size() - ending.size()) + ending;
  if (nameLength >= mark.size()) return path.substr(0, path.size() - mark.size()) + mark;
  return path.substr(0, nameStart) + mark;
}

std::string DirectoryPrefix(const std::string& directory) {
  if (directory.empty()) return directory;
#ifdef _WIN32
  if (directory.back() == '\\' || directory.back() == '/' || directory.back() == ':') return directory;
  return directory + "\\";
#else
  if (directory.back() == '/') return directory;
  return directory + "/";
#endif
}

std::string ResolvedPath(const std::string& path) {
#ifdef _WIN32
  if (::GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "";
  const DWORD size = ::GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return "";
  std::vector<char> buf(size);
  const DWORD n = ::GetFullPathNameA(path.c_str(), size, buf.data(), nullptr);
  if (n == 0 || n >= size) return "";
  return std::string(buf.data(), n);
#else
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
#endif
}

}  // namespace zarquex
