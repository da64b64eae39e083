#include "platform/console.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>

#include "platform/windows_api.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace zarquex {

namespace {

enum class TStandardStream : std::uint8_t { Out, Err };

#ifdef _WIN32
// Straight to the standard handle: the bytes go out as they are (the C
// runtime's text mode would turn CR LF into CR CR LF) and nothing waits in a
// buffer. Whatever went through C stdio before is flushed first to keep the
// order. The pieces are separate calls; the console lock keeps the
// program's other threads out from between them.
void Put(TStandardStream to, std::initializer_list<std::string_view> pieces) {
  std::fflush(to == TStandardStream::Err ? stderr : stdout);
  HANDLE handle = ::GetStdHandle(to == TStandardStream::Err ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;  // no console attached
  for (std::string_view text : pieces) {
    while (!text.empty()) {
      DWORD written = 0;
      auto chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
      if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
      text.remove_prefix(written);
    }
  }
}
constexpr std::string_view kNativeLineEnd = "\r\n";
#else
// The pieces in one system call, so that a line reaches a pipe or a
// terminal whole (a reader that takes part of it gets the rest by the next
// call). Nothing is allocated. Whatever went through C stdio before is
// flushed first to keep the order.
void Put(TStandardStream to, std::initializer_list<std::string_view> pieces) {
  std::fflush(to == TStandardStream::Err ? stderr : stdout);
  const int fd = to == TStandardStream::Err ? STDERR_FILENO : STDOUT_FILENO;
  constexpr std::size_t kMaxPieces = 4;
  iovec parts[kMaxPieces];
  int count = 0;
  for (const std::string_view piece : pieces) {
    if (piece.empty() || count == static_cast<int>(kMaxPieces)) continue;
    parts[count++] = iovec{const_cast<char*>(piece.data()), piece.size()};
  }
  iovec* next = parts;
  while (count > 0) {
    const ssize_t n = ::writev(fd, next, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or full stream costs only the text
    auto done = static_cast<std::size_t>(n);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}
constexpr std::string_view kNativeLineEnd = "\n";
#endif

constexpr std::string_view kClearLine = "\r\x1b[K";

// The console's state, the one piece of it the program keeps: a lock that
// every text takes, so that lines from several threads never mix; whether
// standard output's last text left its line open; and the status line (a
// progress bar) drawn at the foot of a terminal. Fixed in size: a message
// must go out when memory has run out.
struct TConsole {
  std::mutex Lock;
  bool LineOpen = false;
  std::array<char, 256> Status{};
  std::size_t StatusSize = 0;

  std::string_view StatusText() const { return {Status.data(), StatusSize}; }
  void SetStatus(std::string_view text) {
    StatusSize = std::min(text.size(), Status.size());
    std::copy_n(text.begin(), StatusSize, Status.begin());
  }
  void PutOut(std::initializer_list<std::string_view> pieces, std::string_view last) {
    Put(TStandardStream::Out, pieces);
    if (!last.empty()) LineOpen = last.back() != '\n';
  }
};

TConsole& Console() {
  static TConsole console;
  return console;
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  console.PutOut({text}, text);
}

void ConsoleWriteLine(std::string_view text) {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  console.PutOut({text, "\r\n"}, "\n");
}

void ConsoleWriteNativeLine(std::string_view text) {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  console.PutOut({text, kNativeLineEnd}, "\n");
}

void ConsoleEndLine() {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  if (console.LineOpen) console.PutOut({"\r\n"}, "\n");
}

void ConsoleWriteLineAbove(std::string_view line, std::string_view status) {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  console.SetStatus(status);
  console.PutOut({kClearLine, line, kNativeLineEnd, console.StatusText()}, status.empty() ? "\n" : status);
}

void ConsoleEndStatusLine() {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  if (console.StatusSize == 0) return;
  console.StatusSize = 0;
  console.PutOut({kNativeLineEnd}, "\n");
}

bool OutputIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
  return ::isatty(STDOUT_FILENO) == 1;
#endif
}

void ReportError(std::string_view message) {
  TConsole& console = Console();
  const std::lock_guard lock(console.Lock);
  const std::string_view status = console.StatusText();
  if (!status.empty()) {
    // The message takes the status line's place, which is drawn again
    // beneath it.
    Put(TStandardStream::Out, {kClearLine});
  } else if (console.LineOpen) {
    console.PutOut({"\r\n"}, "\n");
  }
  Put(TStandardStream::Err, {"zarquex: ", message, kNativeLineEnd});
  if (!status.empty()) Put(TStandardStream::Out, {status});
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
