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
// Whether standard output is a terminal (a console on Windows), where text
// may be redrawn in place; false for a file or a pipe.
bool OutputIsTerminal();

}  // namespace zarquex
