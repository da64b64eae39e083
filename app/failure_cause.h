// What a failed run says: each line of failure built in one place, and the
// one function through which an exception of the standard library ends as
// a failure like any other.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace zarquex {

// "cannot open ROM image 'game.bin': <cause>"
std::string CannotOpenRom(const std::string& romPath, std::string_view cause);
// "cannot read ROM image 'game.bin': <cause>", for the level of a single run.
std::string CannotReadRom(const std::string& romPath, std::string_view cause);
// "cannot read level 7 from ROM image 'game.bin': <cause>", for a level of
// the whole game.
std::string CannotReadLevel(int level, const std::string& romPath, std::string_view cause);

// The failure of a run that went on past failures, each said on standard
// error as it came: failed, with nothing left to say (an empty cause).
inline TFailure FailuresSaid() { return Failure(std::string()); }

// Inside a handler: the cause of the exception being handled ("out of
// memory"); it allocates nothing.
std::string_view CurrentExceptionCause() noexcept;

// `body()`, a TResult, where a thread or a picture's work begins: an
// exception that ends it becomes the failure say(cause), cause as
// CurrentExceptionCause gives it. The one place where app/ catches.
template <class TBody, class TSay>
auto Caught(TBody&& body, TSay&& say) -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return Failure(say(CurrentExceptionCause()));
  }
}

}  // namespace zarquex
