// Every text the tool writes to standard output, in one place, so that the
// usage text and the progress text keep their exact bytes.
#pragma once

#include <string>
#include <string_view>

namespace zarquex {

// Seven writes, each followed by a line end, give the 19 usage lines.
void PrintUsage();

// The exit status of arguments that do not fit.
constexpr int kUsageStatus = 2;

// For arguments that do not fit: the usage text, then `why` on standard
// error with a pointer to the help. Returns kUsageStatus.
int RefuseArguments(const std::string& why);

// The help of --help, in lines of at most 80 columns ended by `lineEnd`:
// the program called as `programName` ("build/zarquex"), which the usage
// names without its directory and the examples call as it is where it
// fits; examples use `demoRom` when the demo ROM was found, else a ROM of
// the user's.
std::string HelpText(std::string_view programName, std::string_view demoRom, std::string_view lineEnd);

// HelpText with the system's line end.
void PrintHelp(std::string_view programName, std::string_view demoRom);

// "zarquex" and the version, on one line with the system's line end.
void PrintVersion();

// The progress text of a map run.
void PrintProgressStart();  // a line end, then "Please wait"
void PrintProgressStrip();  // "."
void PrintProgressDone();   // a line end, "Done!", a line end

}  // namespace zarquex
