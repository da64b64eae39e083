// The plane text, decided once: what it draws and what it names the file.
#include <gtest/gtest.h>

#include "app/arguments.h"
#include "app/output_place.h"

namespace zarquex {
namespace {

TEST(ChoosePlane, EachTextDrawsAndNamesItsPicture) {
  struct Case {
    const char* text;
    TMapPlanes planes;
    const char* file;  // for level 7
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    const TPlaneChoice choice = ChoosePlane(c.text);
    EXPECT_EQ(choice.Planes, c.planes);
    EXPECT_EQ(MapFileName(7, choice.Name), c.file);
  }
}

}  // namespace
}  // namespace zarquex
