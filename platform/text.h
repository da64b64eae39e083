// Number and case conversions with the exact rules the command line needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarquex {

// Decimal text to integer: an optional '+' or '-', then digits up to the
// first non-digit (the rest is ignored, leading blanks are not skipped),
// 32-bit arithmetic that wraps on overflow. "x3" and "" give 0.
std::int32_t StrToInt(std::string_view text);

// Decimal text of `value` with leading zeros up to at least `digits` digits.
std::string IntToStrPadded(std::uint32_t value, int digits);

// ASCII upper case: only a-z change.
char UpCase(char c);

}  // namespace zarquex
