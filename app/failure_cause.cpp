#include "app/failure_cause.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "platform/quoted.h"

namespace zarquex {

TFailure CannotOpenRom(const std::string& romPath, const TFailure& inner) {
  return Reframed(inner, "cannot open ROM image " + Quoted(romPath) + ": " + inner.Cause, TFailureKind::Input);
}

TFailure CannotOpenRom(const std::string& romPath, std::string_view cause) {
  return CannotOpenRom(romPath, Failure(std::string(cause)));
}

TFailure CannotReadRom(const std::string& romPath, const TFailure& inner) {
  return Reframed(inner, "cannot read ROM image " + Quoted(romPath) + ": " + inner.Cause, TFailureKind::Input);
}

TFailure CannotReadLevel(int level, const std::string& romPath, const TFailure& inner) {
  return Reframed(inner,
                  "cannot read level " + std::to_string(level) + " from ROM image " + Quoted(romPath) + ": " +
                      inner.Cause,
                  TFailureKind::Input);
}

// Rethrown to be told apart by type: only while a handler runs. The
// out-of-memory cause is short enough to be kept without allocating.
TFailure CurrentExceptionFailure() noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      return Failure("out of memory", TFailureKind::OutOfMemory);
    } catch (const std::length_error&) {
      return Failure("out of memory", TFailureKind::OutOfMemory);
    } catch (const std::exception& e) {
      return Failure(e.what());
    } catch (...) {
      return Failure("unexpected failure");
    }
  } catch (...) {
    // Not even the exception's text fitted.
    return TFailure{TFailureKind::OutOfMemory, {}};
  }
}

}  // namespace zarquex
