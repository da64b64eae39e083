// The bash completion of the program, made from its option table, so that
// every option the program takes is completed, with its values.
#pragma once

#include <string>

namespace zarquex {

// The completion script: a function _zarquex and its `complete` line.
// Options anywhere before "--"; after an option that takes a value, the
// value as its rule says (directories, its words, file names or nothing);
// else file names for the ROM and A, B and AB for the plane, counting
// neither options nor their values as arguments. After --all or --list the
// ROM is the only argument.
std::string BashCompletionScript();

}  // namespace zarquex
