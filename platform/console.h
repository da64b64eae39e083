// Console text: plain ASCII on standard output, lines ended by CR LF, every
// write flushed at once so progress shows while the work goes on.
// Diagnostics go to standard error, one line each, so standard output keeps
// exactly the tool's own texts.
#pragma once

#include <string_view>

namespace zarquex {

void ConsoleWrite(std::string_view text);      // no line end
void ConsoleWriteLine(std::string_view text);  // text, then CR LF
void ReportError(std::string_view message);    // "zarquex: message" on stderr; allocates nothing

// The system's own line end ("\n", or CR LF on Windows), for texts that are
// not the tool's console texts: the help and the version.
std::string_view NativeLineEnd();

}  // namespace zarquex
