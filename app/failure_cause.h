// What a failed run says of what it reads: each such line built in one
// place, and the one function through which an exception of the standard
// library ends as a failure like any other.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace zarquex {

// "cannot open ROM image 'game.bin': <cause>": an input failure, unless
// memory ran out.
TFailure CannotOpenRom(const std::string& romPath, const TFailure& inner);
TFailure CannotOpenRom(const std::string& romPath, std::string_view cause);
// "cannot read ROM image 'game.bin': <cause>", for the level of a single run.
TFailure CannotReadRom(const std::string& romPath, const TFailure& inner);
// "cannot read level 7 from ROM image 'game.bin': <cause>", for a level of
// the whole game.
TFailure CannotReadLevel(int level, const std::string& romPath, const TFailure& inner);

// Inside a handler: what the exception being handled stands for. Memory
// that ran out (std::bad_alloc, std::length_error) is an out-of-memory
// failure whose cause is "out of memory"; any other is an output failure
// with the exception's text.
TFailure CurrentExceptionFailure() noexcept;

// `body()`, a TResult, where a thread or a piece of a run's work begins: an
// exception that ends it becomes the failure say(thrown), thrown as
// CurrentExceptionFailure gives it. The one place where app/ catches.
template <class TBody, class TSay>
auto Caught(TBody&& body, TSay&& say) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return say(CurrentExceptionFailure());
  }
}

}  // namespace zarquex
