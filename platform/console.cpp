#include "platform/console.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace zarquex {

namespace {

void Put(std::FILE* stream, std::string_view text) {
#ifdef _WIN32
  // Text mode would turn our CR LF into CR CR LF.
  static const bool binary = (_setmode(_fileno(stdout), _O_BINARY), _setmode(_fileno(stderr), _O_BINARY), true);
  (void)binary;
#endif
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void ConsoleWrite(std::string_view text) { Put(stdout, text); }

void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  Put(stdout, line);
}

void ReportError(std::string_view message) {
  std::string line = "zarquex: ";
  line += message;
  line += '\n';
  Put(stderr, line);
}

}  // namespace zarquex
