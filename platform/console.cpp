#include "platform/console.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/windows_api.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zarquex {

namespace {

#ifdef _WIN32
// Straight to the standard handle: the bytes go out as they are (the C
// runtime's text mode would turn CR LF into CR CR LF) and nothing waits in a
// buffer. Whatever went through C stdio before is flushed first to keep the
// order.
void Put(std::FILE* stream, std::string_view text) {
  std::fflush(stream);
  HANDLE handle = ::GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // no console attached
  while (!text.empty()) {
    DWORD written = 0;
    auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}
constexpr std::string_view kNativeLineEnd = "\r\n";
#else
void Put(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}
constexpr std::string_view kNativeLineEnd = "\n";
#endif

// Whether standard output's last text left its line open: the one piece of
// state the console keeps.
std::atomic<bool> gLineOpen{false};

void PutOut(std::string_view text) {
  Put(stdout, text);
  if (!text.empty()) gLineOpen = text.back() != '\n';
}

}  // namespace

void ConsoleWrite(std::string_view text) { PutOut(text); }

void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  PutOut(line);
}

void ConsoleEndLine() {
  if (gLineOpen) PutOut("\r\n");
}

void ReportError(std::string_view message) {
  ConsoleEndLine();
  // In pieces rather than one string: this must work when memory has run out.
  Put(stderr, "zarquex: ");
  Put(stderr, message);
  Put(stderr, kNativeLineEnd);
}

void OpenClosedStandardStreams() {
#ifndef _WIN32
  // The lowest free number is the one open() takes, so the streams are
  // opened in order.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
#endif
}

std::string_view NativeLineEnd() { return kNativeLineEnd; }

}  // namespace zarquex
