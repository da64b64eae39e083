// The plane text, decided once: what it draws and what it names the file.
#include <gtest/gtest.h>

#include "app/arguments.h"
#include "app/output_place.h"
#include "mappicture/map_save.h"

namespace zarquex {
namespace {

// The name ChoosePlane returns goes straight into MapFileName, so a row checks both the planes
// drawn and the final file name.
TEST(ChoosePlane, EachTextDrawsAndNamesItsPicture) {
  struct Case {
    const char* text;
    TMapPlanes planes;
    const char* file;  // for level 7
  };
  // Drawing and naming can part: "x" draws plane B but its file says PlaneX, and " a" also draws
  // B, with its leading space as the name. Order matters too, as "BA" is plane B while "aB" is the
  // composite.
  const Case cases[] = {
      {"A", TMapPlanes::A, "Level_07_PlaneA.png"},
      {"a", TMapPlanes::A, "Level_07_PlaneA.png"},
      {"B", TMapPlanes::B, "Level_07_PlaneB.png"},
      {"b", TMapPlanes::B, "Level_07_PlaneB.png"},
      {"x", TMapPlanes::B, "Level_07_PlaneX.png"},
      {"Bx", TMapPlanes::B, "Level_07_PlaneB.png"},
      {"BA", TMapPlanes::B, "Level_07_PlaneB.png"},
      {" a", TMapPlanes::B, "Level_07_Plane .png"},
      {"AB", TMapPlanes::AB, "Level_07_PlaneAB.png"},
      {"ab", TMapPlanes::AB, "Level_07_PlaneAB.png"},
      {"Ab", TMapPlanes::AB, "Level_07_PlaneAB.png"},
      {"aB", TMapPlanes::AB, "Level_07_PlaneAB.png"},
      // A character of several bytes names the file whole; a byte that
      // begins none stays alone.
      {"\xC3\xA9", TMapPlanes::B, "Level_07_Plane\xC3\xA9.png"},
      {"\xE2\x82\xAC" "1", TMapPlanes::B, "Level_07_Plane\xE2\x82\xAC.png"},
      {"\xF0\x9F\x8C\x8Dx", TMapPlanes::B, "Level_07_Plane\xF0\x9F\x8C\x8D.png"},
      {"\xC3(", TMapPlanes::B, "Level_07_Plane\xC3.png"},
      {"\xE2\x82", TMapPlanes::B, "Level_07_Plane\xE2.png"},
      {"\xE0\x80\x80", TMapPlanes::B, "Level_07_Plane\xE0.png"},  // an overlong form
      {"\xE9t\xE9", TMapPlanes::B, "Level_07_Plane\xE9.png"},      // Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    const TPlaneChoice choice = ChoosePlane(c.text);
    EXPECT_EQ(choice.Planes, c.planes);
    EXPECT_EQ(MapFileName(7, choice.Name), c.file);
  }
}

TEST(IsPlainLevel, DigitsOnlyFrom0To255) {
  // The value decides, not the length: "000255" has six digits and passes.
  for (const char* plain : {"0", "7", "07", "0007", "255", "000255"}) EXPECT_TRUE(IsPlainLevel(plain)) << plain;
  // Cut to their low eight bits, 256, 300 and 99999999999 would become 0, 44 and 255, so these
  // rows catch a check made after narrowing.
  for (const char* other : {"", "256", "300", "1000", "-1", "+3", "x3", "3x", "7.5", " 7", "7 ", "99999999999"})
    EXPECT_FALSE(IsPlainLevel(other)) << other;
}

// Both halves must hold: "3x" before "7" fails because the level has a digit, and "A" before "7x"
// because the plane is no whole number. A sign may lead the number but cannot stand alone, and an
// empty level counts as having no digit.
TEST(LooksSwapped, AWholeNumberPlaneAfterALevelWithoutADigit) {
  struct Case {
    const char* Level;
    const char* Plane;
    bool Swapped;
  } cases[] = {
      {"A", "7", true},  {"ab", "-1", true}, {"", "+12", true}, {"seven", "07", true},
      {"7", "A", false}, {"3x", "7", false}, {"-1", "7", false}, {"A", "7x", false},
      {"A", "-", false}, {"A", "+", false}, {"A", "", false},   {"A", "B", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksSwapped(c.Level, c.Plane), c.Swapped) << c.Level << " " << c.Plane;
}

}  // namespace
}  // namespace zarquex
