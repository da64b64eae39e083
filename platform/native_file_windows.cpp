#include "platform/native_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/faults.h"
#include "platform/filesystem.h"
#include "platform/interrupts.h"
#include "platform/windows_api.h"

namespace zarquex::native {

namespace {

// Windows moves at most 4 GiB - 1 per ReadFile or WriteFile call.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

HANDLE AsHandle(TFileHandle handle) { return reinterpret_cast<HANDLE>(handle); }
TFileHandle FromHandle(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<TFileHandle>(handle);
}

// The system's text for the calling thread's last error.
std::string LastError() { return SystemErrorText(::GetLastError()); }

// `disposition` is CREATE_ALWAYS (create or truncate) or CREATE_NEW (fail
// if the name is taken); readers may look at the file while it is written.
TFileHandle OpenWrite(const std::string& path, DWORD disposition) {
  return FromHandle(::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool MoveTo(TFileHandle handle, std::uint64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = static_cast<LONGLONG>(offset);
  return ::SetFilePointerEx(AsHandle(handle), to, nullptr, FILE_BEGIN) != 0;
}

// True, with `text` as the cause, when the test hook fails this step.
bool Refused(TFault fault, const char* text, std::string& cause) {
  if (!FaultInjected(fault)) return false;
  cause = text;
  return true;
}

// One ReadFile or WriteFile at `offset`, of at most kMaxTransfer bytes. File
// I/O on Windows is not cut short by signals, so nothing is repeated.
template <class TCall>
long long Transfer(TFileHandle file, std::uint64_t offset, std::size_t count, std::string& cause, TCall call) {
  DWORD done = 0;
  if (!MoveTo(file, offset) || !call(static_cast<DWORD>(std::min(count, kMaxTransfer)), done)) {
    cause = LastError();
    return -1;
  }
  return done;
}

}  // namespace

TFileHandle OpenForReading(const std::string& path, std::uint64_t& size, std::string& cause) {
  // Read-only, and others may read the ROM at the same time.
  const TFileHandle file = FromHandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file == kNoFile) {
    cause = LastError();
    // Windows refuses to open a directory with a vaguer "access denied".
    if (DirectoryExists(path)) cause = "is a directory";
    return kNoFile;
  }
  LARGE_INTEGER bytes{};
  if (::GetFileType(AsHandle(file)) != FILE_TYPE_DISK) {
    ::CloseHandle(AsHandle(file));
    cause = "is not a regular file";
    return kNoFile;
  }
  size = ::GetFileSizeEx(AsHandle(file), &bytes) ? static_cast<std::uint64_t>(bytes.QuadPart) : 0;
  return file;
}

TFileHandle CreateForWriting(const std::string& path, std::string& cause) {
  if (Refused(TFault::FileCreate, "cannot create file: injected failure", cause)) return kNoFile;
  const TFileHandle file = OpenWrite(path, CREATE_ALWAYS);
  if (file == kNoFile) cause = LastError();
  return file;
}

TFileHandle CreateReplacement(const std::string& target, TFileHandle& folder, TInterruptCleanup& cleanup,
                              bool& unnamed, std::string& cause, bool& refused) {
  folder = kNoFile;  // names are whole paths here
  refused = false;
  unnamed = false;  // Windows has no file without a name to give one later
  if (Refused(TFault::FileCreate, "cannot create file: injected failure", cause)) return kNoFile;
  // Created and armed as one step for the console control handler, which
  // runs beside the program. Others may read the file while it is written,
  // and the handler may delete it while it is open.
  // The name is no longer than the target's, so that a path that holds the
  // picture holds it too. A thread has one save at a time, and its id is
  // unique on the machine while it runs; a name that is taken all the same
  // (left by a process long gone) is passed over.
  const TInterruptHoldBack holdBack;
  TFileHandle file = kNoFile;
  for (unsigned attempt = 0; attempt < 100 && file == kNoFile; ++attempt) {
    cleanup.SetPath(TemporaryNameBeside(target, ::GetCurrentThreadId(), attempt));
    file = FromHandle(::CreateFileA(cleanup.CPath(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file == kNoFile && ::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == kNoFile) {
    const DWORD code = ::GetLastError();
    refused = code == ERROR_ACCESS_DENIED || code == ERROR_WRITE_PROTECT;
    cause = LastError();
    cleanup.SetPath("");
    return kNoFile;
  }
  if (!cleanup.Arm()) {
    ::CloseHandle(AsHandle(file));
    ::DeleteFileA(cleanup.CPath());
    cleanup.SetPath("");
    cause = kNoArmedSlot;
    return kNoFile;
  }
  return file;
}

bool PublishReplacement(TFileHandle file, TFileHandle, const std::string&, TInterruptCleanup&, std::string& cause,
                        std::string&) {
  ReleaseFile(file);
  cause = "a file without a name cannot be named here";
  return false;
}

long long ReadAt(TFileHandle file, void* buffer, std::size_t count, std::uint64_t offset, std::string& cause) {
  if (Refused(TFault::FileRead, "read failed: injected failure", cause)) return -1;
  return Transfer(file, offset, count, cause, [&](DWORD part, DWORD& done) {
    return ::ReadFile(AsHandle(file), buffer, part, &done, nullptr);
  });
}

long long WriteAt(TFileHandle file, const void* buffer, std::size_t count, std::uint64_t offset,
                  std::string& cause) {
  if (Refused(TFault::FileWrite, "write failed: injected failure", cause)) return -1;
  return Transfer(file, offset, count, cause, [&](DWORD part, DWORD& done) {
    return ::WriteFile(AsHandle(file), buffer, part, &done, nullptr);
  });
}

bool CloseFile(TFileHandle file, std::string& cause) {
  const bool injected = FaultInjected(TFault::FileClose);
  const bool closed = ::CloseHandle(AsHandle(file)) != 0;
  if (injected) {
    cause = "close failed: injected failure";
  } else if (!closed) {
    cause = LastError();
  }
  return closed && !injected;
}

void ReleaseFile(TFileHandle file) { ::CloseHandle(AsHandle(file)); }

TSyncResult SyncFile(TFileHandle file, std::string& cause) {
  if (Refused(TFault::FileSync, "sync failed: injected failure", cause)) return TSyncResult::Failed;
  if (::FlushFileBuffers(AsHandle(file))) return TSyncResult::Done;
  const DWORD code = ::GetLastError();
  cause = LastError();
  return code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ? TSyncResult::Unsupported
                                                                      : TSyncResult::Failed;
}

// Windows keeps no folder open: the rename below is written through.
TSyncResult SyncFolder(TFileHandle, std::string&) { return TSyncResult::Done; }

std::string NameInFolder(const std::string& path) {
  const std::size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool RenameOver(TFileHandle, const std::string& from, const std::string& to, std::string& cause) {
  if (Refused(TFault::FileRename, "rename failed: injected failure", cause)) return false;
  // Replaces the target in one step, and only once the data is on disk.
  if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  cause = LastError();
  return false;
}

void RemoveFile(TFileHandle, const std::string& path) { std::remove(path.c_str()); }

}  // namespace zarquex::native
