// The few words a failed run says about an exception of the standard
// library that ended it.
#pragma once

#include <string_view>

namespace zarquex {

// Inside a handler: the cause of the exception being handled ("out of
// memory"); it allocates nothing.
std::string_view CurrentExceptionCause() noexcept;

}  // namespace zarquex
