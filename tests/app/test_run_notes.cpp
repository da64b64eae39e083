// The hint for a level and a plane given the wrong way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_notes.h"

namespace zarquex {
namespace {

TEST(SwappedArgumentsHint, OnlyForAWholeNumberPlaneAfterALevelThatIsNone) {
  struct Case {
    std::vector<std::string> Operands;
    const char* Hint;  // "": none
  } cases[] = {
      {{"rom.bin", "A", "7"}, "did you mean 'zarquex rom.bin 7 A'? (the level comes before the plane)"},
      {{"rom.bin", "ab", "-1"}, "did you mean 'zarquex rom.bin -1 ab'? (the level comes before the plane)"},
      {{"rom.bin", "", "+12"}, "did you mean 'zarquex rom.bin +12 '? (the level comes before the plane)"},
      {{"rom.bin", "3x", "7"}, "did you mean 'zarquex rom.bin 7 3x'? (the level comes before the plane)"},
      {{"rom.bin", "7", "A"}, ""},
      {{"rom.bin", "-1", "7"}, ""},  // both numbers: nothing to tell
      {{"rom.bin", "A", "7x"}, ""},
      {{"rom.bin", "A", "-"}, ""},
      {{"rom.bin", "A", "B"}, ""},
      {{"rom.bin", "A"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Operands.size() > 2 ? c.Operands[1] + " " + c.Operands[2] : "two");
    EXPECT_EQ(SwappedArgumentsHint(c.Operands), c.Hint);
  }
}

}  // namespace
}  // namespace zarquex
