/*
 * Runs the number and command-line text helpers over literal inputs and compares each result with
 * a value written out by hand. The tests share no state, and the looped ones stream the failing
 * input into the message so that one bad row can be told from the rest.
 */
#include <gtest/gtest.h>

#include "platform/cmdline.h"
#include "platform/text.h"

namespace zarquex {
namespace {

TEST(StrToInt, FollowsTheCommandLineRules) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // 4294967303 is 2^32 + 7, so its low 32 bits leave 7. The smallest value is spelled -2147483647
  // - 1 because 2147483648 does not fit a 32-bit int before the minus applies.
  const Case cases[] = {
      {"7", 7},     {"07", 7},   {"263", 263}, {"-1", -1},  {"+3", 3},   {"3x", 3},
      {"x3", 0},    {"", 0},     {" 3", 0},    {"-", 0},    {"+-3", 0},  {"12 34", 12},
      {"2147483647", 2147483647}, {"2147483648", -2147483647 - 1},  // wraps like 32-bit arithmetic
      {"4294967303", 7},         {"-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
}

TEST(IntToStrPadded, PadsToAtLeastTheDigits) {
  EXPECT_EQ(IntToStrPadded(0, 2), "00");
  EXPECT_EQ(IntToStrPadded(7, 2), "07");
  EXPECT_EQ(IntToStrPadded(12, 2), "12");
  EXPECT_EQ(IntToStrPadded(255, 2), "255");
}

TEST(UpCase, TouchesOnlyAsciiLowerCaseLetters) {
  EXPECT_EQ(UpCase('a'), 'A');
  EXPECT_EQ(UpCase('z'), 'Z');
  EXPECT_EQ(UpCase('A'), 'A');
  EXPECT_EQ(UpCase('1'), '1');
  // A byte above 127 is negative where char is signed, and must still come back unchanged.
  EXPECT_EQ(UpCase('\xE4'), '\xE4');
}

TEST(SplitCommandLine, SplitsLikeTheWindowsRuntime) {
  using V = std::vector<std::string>;
  struct Case {
    const char* line;
    V args;
  };
  // The program name is dropped, quoted or not, so a line holding nothing else gives an empty
  // list.
  const Case cases[] = {
      {"zarquex.exe", V{}},
      {"zarquex.exe rom.bin 7 A", V{"rom.bin", "7", "A"}},
      {"  zarquex.exe \t rom.bin\t\t7   A  ", V{"rom.bin", "7", "A"}},
      {"zarquex.exe \"my roms\\vek torion.bin\" 7 A", V{"my roms\\vek torion.bin", "7", "A"}},
      {"\"C:\\Program Files\\zarquex.exe\" rom 1 b", V{"rom", "1", "b"}},
      // Only an enclosing pair is removed; inner quotes stay.
      {"z a\"b c\"d", V{"a\"b c\"d"}},
      {"z \"a b\"c", V{"\"a b\"c"}},
      {"z \"\"", V{""}},
      {"z \"", V{"\""}},
      // An unclosed quote runs to the end of the line.
      {"z \"a b", V{"\"a b"}},
      // Every code from 1 to 32 separates.
      {"z a\x01" "b\x1f" "c d", V{"a", "b", "c", "d"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace
}  // namespace zarquex
