// The name a replacement is written under beside its target: never a longer
// path than the target's own (where the name has room for its mark), in the
// same folder, and a different name for every save and every try.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/filesystem.h"

namespace zarquex {
namespace {

TEST(TemporaryNameBeside, ReplacesTheEndOfTheNameWithItsMark) {
  const struct {
    const char* Path;
    std::uint32_t Tag;
    unsigned Attempt;
    const char* Expected;
  } cases[] = {
      {"maps/Level_07_PlaneA.png", 0x1234, 0, "maps/Level_07_~3lg-0.tmp"},
      {"Level_07_PlaneA.png", 0xFFFFFFFF, 99, "Leve~1z141z3-2r.tmp"},
      {"maps/Level_07.tmx", 35, 36, "maps/Lev~z-10.tmp"},
      // Exactly as long as the mark and its ending, then too short for the
      // ending, then too short for the mark.
      {"out/abcdefghij", 0x1234, 0, "out/~3lg-0.tmp"},
      {"out/abcdefghi", 0x1234, 0, "out/abc~3lg-0"},
      {"out/abcdef", 0x1234, 0, "out/~3lg-0"},
      {"out/abc", 0x1234, 0, "out/~3lg-0"},
      {"a", 1, 2, "~1-2"},
      // A folder with a dot or a tilde of its own is left as it is.
      {"my.maps~/x/Level_01_PlaneAB.png", 7, 1, "my.maps~/x/Level_01_Pla~7-1.tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TemporaryNameBeside(c.Path, c.Tag, c.Attempt), c.Expected) << c.Path;
  }
#ifdef _WIN32
  EXPECT_EQ(TemporaryNameBeside("C:\\maps\\Level_07_PlaneA.png", 0x1234, 0), "C:\\maps\\Level_07_~3lg-0.tmp");
  EXPECT_EQ(TemporaryNameBeside("D:abc", 1, 0), "D:~1-0");
#endif
}

// Saves in flight (tags) and the tries of each (attempts) must never meet
// on one name, whatever the name's length; and the path is never longer
// than the target's once the name can hold the mark.
TEST(TemporaryNameBeside, EverySaveAndTryHasANameOfItsOwnNoLongerThanTheTarget) {
  for (std::size_t length = 1; length <= 24; ++length) {
    const std::string target = "out/" + std::string(length, 'n');
    std::set<std::string> names;
    std::size_t made = 0;
    for (const std::uint32_t tag : {0u, 1u, 35u, 36u, 1296u, 0x7FFFu, 0xFFFFFFFFu}) {
      for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryNameBeside(target, tag, attempt);
        ++made;
        names.insert(name);
        EXPECT_EQ(name.rfind("out/", 0), 0u) << name;
        EXPECT_NE(name, target);
        const std::size_t mark = name.size() - name.rfind('~');
        if (length >= mark) {
          EXPECT_EQ(name.size(), target.size()) << name;
        }
      }
    }
    EXPECT_EQ(names.size(), made) << "names shared by two saves or tries, for a name of " << length;
  }
}

}  // namespace
}  // namespace zarquex
