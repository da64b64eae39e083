#include <gtest/gtest.h>

#include <string>

#include "platform/quoted.h"

namespace zarquex {
namespace {

TEST(Quoted, EscapesControlCharactersAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  const Case cases[] = {
      {"", "''"},
      {"maps/Level_07_PlaneA.png", "'maps/Level_07_PlaneA.png'"},
      {"C:\\Program Files\\x", "'C:\\Program Files\\x'"},  // backslashes stay as typed
      {"no\nsuch.rom", "'no\\nsuch.rom'"},
      {"a\rb\tc", "'a\\rb\\tc'"},
      {"\x1b[2Jclear", "'\\x1b[2Jclear'"},
      {std::string("nul\0byte", 8), "'nul\\x00byte'"},
      {"del\x7f", "'del\\x7f'"},
#ifndef _WIN32
      {"caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x97\xBA", "'caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x97\xBA'"},  // valid UTF-8 stays
      {"c1\xC2\x9B" "2J", "'c1\\xc2\\x9b2J'"},      // U+009B, a terminal's CSI
      {"raw\x9b" "2J", "'raw\\x9b2J'"},             // the same as a lone byte
      {"bad\xFF\xC0\xAF", "'bad\\xff\\xc0\\xaf'"},  // no UTF-8; an overlong '/'
      {"cut\xE2\x80", "'cut\\xe2\\x80'"},           // a sequence cut short
      {"sur\xED\xA0\x80", "'sur\\xed\\xa0\\x80'"},  // a surrogate
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted) << c.quoted;
}

TEST(Quoted, CutsALongTextInTheMiddleWithoutSplittingACharacter) {
  const std::string cut(kQuotedCut);
  // 200 characters are kept whole, 201 are cut to their first and last 100.
  EXPECT_EQ(Quoted(std::string(200, 'x')), "'" + std::string(200, 'x') + "'");
  EXPECT_EQ(Quoted(std::string(100, 'a') + "m" + std::string(100, 'z')),
            "'" + std::string(100, 'a') + cut + std::string(100, 'z') + "'");

  // An escape is one character: never split, counted once.
  std::string newlines;
  for (int i = 0; i < 100; ++i) newlines += "\\n";
  EXPECT_EQ(Quoted(std::string(250, '\n')), "'" + newlines + cut + newlines + "'");
#ifndef _WIN32
  // So is a character of several bytes.
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(Quoted(accents + accents + "\xC3\xA9"), "'" + accents + cut + accents + "'");
#endif
}

// Lines of standard output: ordinary paths as typed, so that they pipe;
// only a path that Quoted would escape comes quoted, and then whole.
TEST(Quoted, WhereNeededOnlyForTextsWithControlCharacters) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"maps/Level_07_PlaneA.png", "maps/Level_07_PlaneA.png"},
      {"it's here/a b.png", "it's here/a b.png"},
      {"o\nx\x1b[31mRED/Level_07_PlaneA.png", "'o\\nx\\x1b[31mRED/Level_07_PlaneA.png'"},
      {"o\\nx/L.png", "o\\nx/L.png"},  // a backslash and an n: as typed
      {"tab\t/L.png", "'tab\\t/L.png'"},
#ifndef _WIN32
      {"caf\xC3\xA9/L.png", "caf\xC3\xA9/L.png"},
      {"raw\x9b/L.png", "'raw\\x9b/L.png'"},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedWhereNeeded(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace zarquex
