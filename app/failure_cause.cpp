#include "app/failure_cause.h"

#include <exception>
#include <new>
#include <stdexcept>

namespace zarquex {

std::string_view CurrentExceptionCause() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::length_error&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

}  // namespace zarquex
