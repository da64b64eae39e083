// Every text the tool writes to standard output, in one place, so that the
// usage text and the progress text keep their exact bytes.
#pragma once

#include <string_view>

namespace zarquex {

// Seven writes, each followed by a line end, give the 19 usage lines.
void PrintUsage();

// The usage text followed by the options section.
void PrintHelp();

// "zarquex" and the version, on one line.
void PrintVersion();

// The progress text of a map run.
void PrintProgressStart();  // a line end, then "Please wait"
void PrintProgressStrip();  // "."
void PrintProgressDone();   // a line end, "Done!", a line end

}  // namespace zarquex
