/*
 * Words the one-line message of a failed ROM run around a cause, and reduces the exception being
 * handled to such a cause.
 */
#include "app/failure_cause.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "platform/quoted.h"

namespace zarquex {

std::string CannotOpenRom(const std::string& romPath, std::string_view cause) {
  return "cannot open ROM image " + Quoted(romPath) + ": " + std::string(cause);
}

std::string CannotReadRom(const std::string& romPath, std::string_view cause) {
  return "cannot read ROM image " + Quoted(romPath) + ": " + std::string(cause);
}

std::string CannotReadLevel(int level, const std::string& romPath, std::string_view cause) {
  return "cannot read level " + std::to_string(level) + " from ROM image " + Quoted(romPath) + ": " +
         std::string(cause);
}

// Rethrown to be told apart by type: only while a handler runs.
std::string_view CurrentExceptionCause() noexcept {
  // std::bad_alloc and std::length_error derive from std::exception, so their handlers must come
  // before the general one.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::length_error&) {
    return "out of memory";
  } catch (const std::exception& e) {
    // The view points into the exception object, so it must be used or copied before the caller's
    // handler ends.
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

}  // namespace zarquex
