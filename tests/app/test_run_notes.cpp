// The hint for a level and a plane given the wrong way round.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/output_place.h"
#include "app/run_notes.h"

namespace zarquex {
namespace {

TEST(SwappedArgumentsHint, OnlyForAWholeNumberPlaneAfterALevelWithoutADigit) {
  struct Case {
    std::vector<std::string> Operands;
    const char* Hint;  // "": none
  } cases[] = {
      {{"rom.bin", "A", "7"}, "did you mean 'zarquex rom.bin 7 A'? (the level comes before the plane)"},
      {{"rom.bin", "ab", "-1"}, "did you mean 'zarquex rom.bin -1 ab'? (the level comes before the plane)"},
      {{"rom.bin", "", "+12"}, "did you mean 'zarquex rom.bin +12 '? (the level comes before the plane)"},
      {{"rom.bin", "3x", "7"}, ""},  // read as level 3: a warning says so, and one for the plane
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

// Each text read as something else than typed gives one line that says
// what was drawn; texts read as typed give none.
TEST(ReadAsNotes, NameTheTextAsTypedAndWhatWasDrawn) {
  struct Case {
    const char* Level;
    const char* Plane;
    std::vector<std::string> Notes;
  } cases[] = {
      {"7", "A", {}},
      {"07", "ab", {}},
      {"255", "b", {}},
      {"0", "aB", {}},
      {"300", "A", {"level '300' is read as 44"}},
      {"256", "A", {"level '256' is read as 0"}},
      {"-1", "A", {"level '-1' is read as 255"}},
      {"+3", "A", {"level '+3' is read as 3"}},
      {"x3", "B", {"level 'x3' is read as 0"}},
      {"7.5", "B", {"level '7.5' is read as 7"}},
      {"", "B", {"level '' is read as 0"}},
      {"0007", "B", {}},
      {"7", "foreground", {"plane 'foreground' is not A, B or AB; drew plane B as Level_07_PlaneF.png"}},
      {"7", "C", {"plane 'C' is not A, B or AB; drew plane B as Level_07_PlaneC.png"}},
      {"7", "\xC3\xA9t\xC3\xA9", {"plane '\xC3\xA9t\xC3\xA9' is not A, B or AB; drew plane B as Level_07_Plane\xC3\xA9.png"}},
      {"7", "Bx", {"plane 'Bx' is not A, B or AB; drew plane B as Level_07_PlaneB.png"}},
      {"1e3", "\t", {"level '1e3' is read as 1", "plane '\\t' is not A, B or AB; drew plane B as Level_01_Plane\t.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Level) + " " + c.Plane);
    TMapArguments map{"rom.bin", ParseLevel(c.Level), ChoosePlane(c.Plane)};
    map.LevelText = c.Level;
    EXPECT_EQ(ReadAsNotes(map, MapFileName(map)), c.Notes);
  }
  // --all names its levels by number and its planes as A, B and AB.
  EXPECT_TRUE(ReadAsNotes(TMapArguments{"rom.bin", 44, ChoosePlane("AB")}, "x").empty());
}

// --all names a blank level once, for the planes that drew nothing.
TEST(BlankPlanesNoteForAll, NamesThePlanesThatDrewNothing) {
  EXPECT_EQ(BlankPlanesNoteForAll(5, "g\n.bin", true, true),
            "level 5 of 'g\\n.bin' has nothing to draw on planes A and B; their pictures are blank");
  EXPECT_EQ(BlankPlanesNoteForAll(0, "g.bin", true, false),
            "level 0 of 'g.bin' has nothing to draw on plane A; its picture is blank");
  EXPECT_EQ(BlankPlanesNoteForAll(255, "g.bin", false, true),
            "level 255 of 'g.bin' has nothing to draw on plane B; its picture is blank");
}

}  // namespace
}  // namespace zarquex
