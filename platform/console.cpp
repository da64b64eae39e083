#include "platform/console.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/windows_api.h"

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

}  // namespace

void ConsoleWrite(std::string_view text) { Put(stdout, text); }

void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Put(stdout, line);
}

void ReportError(std::string_view message) {
  // In pieces rather than one string: this must work when memory has run out.
  Put(stderr, "zarquex: ");
  Put(stderr, message);
  Put(stderr, kNativeLineEnd);
}

std::string_view NativeLineEnd() { return kNativeLineEnd; }

}  // namespace zarquex
