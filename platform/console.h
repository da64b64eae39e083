// Console text: plain ASCII on standard output, every write flushed at once
// so progress shows while the work goes on. The usage and progress texts of
// the three-argument form end their lines in CR LF on every system; the
// lines of our own texts (--all, --list) in the system's line end, so that
// they pipe into the system's tools.
// Diagnostics go to standard error, one line each, so standard output keeps
// exactly the tool's own texts. Every call is one piece of text under one
// lock, whichever thread makes it: lines never mix, and a line goes to its
// stream in one write.
#pragma once

#include <string_view>

namespace zarquex {

void ConsoleWrite(std::string_view text);      // no line end
void ConsoleWriteLine(std::string_view text);  // text, then CR LF
void ConsoleWriteNativeLine(std::string_view text);  // text, then NativeLineEnd()
// CR LF when the text written last did not end a line; else nothing.
void ConsoleEndLine();
// `line` and NativeLineEnd(), then `status` left open beneath it as the status line:
// a line at the foot of a terminal (a progress bar) that every later text
// clears first and draws again after. Up to 256 characters of it are kept.
void ConsoleWriteLineAbove(std::string_view line, std::string_view status);
// Ends the status line with NativeLineEnd(): it stays as the last line written.
void ConsoleEndStatusLine();
// "zarquex: message" on stderr; allocates nothing. The status line is
// cleared first and drawn again after it; else a line of standard output
// left open (the progress text) is ended first, so that on a terminal the
// message starts a line of its own.
void ReportError(std::string_view message);

// Once, at the start of the program: a standard stream that is closed is
// opened on the null device, so that no file the program opens takes its
// number and receives console text. Text for it is then dropped.
void OpenClosedStandardStreams();

// The system's own line end ("\n", or CR LF on Windows), for texts that are
// not the tool's console texts: the help and the version.
std::string_view NativeLineEnd();
// Whether standard output is a terminal (a console on Windows), where text
// may be redrawn in place; false for a file or a pipe.
bool OutputIsTerminal();

}  // namespace zarquex
