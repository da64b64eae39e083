// Program arguments. On Windows the process gets one command-line text and
// splits it itself; SplitCommandLine holds those rules so they can be tested
// everywhere. On POSIX the shell has already split the words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarquex {

// Splits a whole command line (program name first) and returns the
// arguments after the program name:
//  - arguments are separated by runs of blanks (codes 1 to 32);
//  - a double quote opens a stretch up to the next one (or the end) in which
//    blanks belong to the argument;
//  - an argument of two or more characters that begins and ends with a
//    double quote loses those two quotes; other quotes stay.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The arguments of this process, without the program name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The name the program was called by, without its directory ("zarquex"
// for "/usr/bin/zarquex"); "zarquex" when there is none.
std::string ProgramName(int argc, char** argv);

// The program as it was called, directory and all ("build/zarquex"), so
// that a command shown with it runs as typed from the same place; "zarquex"
// when there is none.
std::string ProgramAsCalled(int argc, char** argv);

}  // namespace zarquex
