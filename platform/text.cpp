/*
 * Converts between decimal text and integers and raises ASCII letters by plain character
 * arithmetic, reporting no errors.
 */
#include "platform/text.h"

namespace zarquex {

std::int32_t StrToInt(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint32_t value = 0;  // unsigned, so that overflow wraps without UB
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  }
  // "-5" gives 0 - 5, which wraps to 4294967291 and casts to -5.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

std::string IntToStrPadded(std::uint32_t value, int digits) {
  std::string s = std::to_string(value);
  // 7 with 3 digits becomes "007"; 1234 stays whole.
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
  return s;
}

char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace zarquex
