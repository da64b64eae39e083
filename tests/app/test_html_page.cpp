// The map page of --html as the program writes it: the page, each level's
// data script and what a run prints. What the page shows in a browser is
// tested in tests/browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "page/html_page.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Decodes with code of its own, so the encoder under test is not checked against itself. Each
// digit adds six bits and a byte leaves once eight are held. For "Zg==", Z is 25 and g is 32, so
// group is 25 * 64 + 32 = 1632 with 12 bits held; 1632 >> 4 is 102, the letter f, and the four
// bits left over are dropped at the padding.
Bytes FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  Bytes out;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) {
      ADD_FAILURE() << "not base64: " << c;
      return out;
    }
    // Bits already given out are not cleared: they move up and off the top of the unsigned word,
    // and the cast to a byte below drops those still there.
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return out;
}

// The three quoted arguments after the level of a data script.
std::vector<std::string> ScriptStrings(const std::string& script) {
  std::vector<std::string> strings;
  // Looks for no escapes, since base64 has neither quotes nor backslashes.
  for (std::size_t open = script.find('"'); open != std::string::npos; open = script.find('"', open + 1)) {
    const std::size_t close = script.find('"', open + 1);
    strings.push_back(script.substr(open + 1, close - open - 1));
    // Step to the closing quote, or the next search would take it for an opening one.
    open = close;
  }
  return strings;
}

// Test bytes that differ by salt. i * 7 alone repeats every 256 bytes; i / 251 breaks that, so
// data taken from the wrong offset shows. With salt 1, byte 0 is 1 but byte 256 is 1792 + 1 + 1,
// which is 2 as a byte.
Bytes Counting(std::size_t size, unsigned salt) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + salt + i / 251);
  return bytes;
}

TEST(HtmlPage, Base64OfTheStandardsExamplesAndOfEveryByte) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, coded] : cases) {
    // Fixed texts pin the encoder itself, with no, one and two padding signs; the round trip below
    // then needs only FromBase64 to agree.
    EXPECT_EQ(Base64(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), coded) << plain;
  }
  Bytes every(256);
  for (std::size_t i = 0; i < every.size(); ++i) every[i] = static_cast<std::uint8_t>(255 - i);
  EXPECT_EQ(FromBase64(Base64(every.data(), every.size())), every);
}

TEST(HtmlPage, LevelScriptCarriesWhatTheMapsUseAndNoMore) {
  TLevelData data;
  data.Layout = Counting(0x7400, 1);    // past what the maps read: cut
  data.Patterns = Counting(1000, 2);    // short: kept whole, the page reads the rest as 0
  const Bytes palette = Counting(128, 3);
  std::copy(palette.begin(), palette.end(), data.Palette.begin());
  const std::string script = LevelScript(7, data);
  // Searching backwards from position 0 can match only at the very start, so 0 means the script
  // begins with this call.
  EXPECT_EQ(script.rfind("zarquexLevel(7,", 0), 0u) << script.substr(0, 40);
  EXPECT_EQ(script.substr(script.size() - 3), ");\n");
  const std::vector<std::string> strings = ScriptStrings(script);
  // Stops the test here, as the strings are indexed below: palette, patterns, layout.
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(FromBase64(strings[0]), palette);
  EXPECT_EQ(FromBase64(strings[1]), data.Patterns);
  EXPECT_EQ(FromBase64(strings[2]), Bytes(data.Layout.begin(), data.Layout.begin() + 0x7000));

  // 64 bytes past the 16,384 that the script carries, so the patterns are cut as well.
  data.Patterns = Counting(512 * 32 + 64, 4);
  EXPECT_EQ(FromBase64(ScriptStrings(LevelScript(7, data))[1]), Bytes(data.Patterns.begin(), data.Patterns.begin() + 512 * 32));
}

TEST(HtmlPage, PageListsTheLevelsInTheirOrderWithItsStyleAndScriptInside) {
  // Neither rising nor falling, so a page that sorted its levels would fail.
  const std::string page = PageText({7, 3, 255});
  const std::size_t seven = page.find("<option value=\"7\" data-file=\"Level_07.js\">Level 7</option>");
  const std::size_t three = page.find("<option value=\"3\" data-file=\"Level_03.js\">Level 3</option>");
  const std::size_t last = page.find("<option value=\"255\" data-file=\"Level_255.js\">Level 255</option>");
  ASSERT_NE(seven, std::string::npos) << page;
  // A missing option gives npos, the largest value: without level 3 the next comparison fails, but
  // without level 255 it would pass, hence the check of last by itself.
  EXPECT_LT(seven, three);
  EXPECT_LT(three, last);
  EXPECT_NE(last, std::string::npos);
  for (const char* mark : {"@STYLE@", "@SCRIPT@", "@LEVEL_OPTIONS@"}) EXPECT_EQ(page.find(mark), std::string::npos) << mark;
  EXPECT_NE(page.find("image-rendering: pixelated"), std::string::npos);  // the style
  EXPECT_NE(page.find("window.zarquexLevel = function"), std::string::npos);  // the script
  EXPECT_EQ(page.find("<script src"), std::string::npos);  // nothing else to load
  EXPECT_EQ(page.find("http"), std::string::npos);          // nothing from the network
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each test gets a fresh sandbox with a ROM of levels 3 and 7. Their patterns and colours are the
// same and only the layouts differ, so a script that carries the wrong level's data is caught by
// its layout.
class HtmlRun : public ::testing::Test {
 protected:
  HtmlRun() {
    TRomBuilder rom;
    std::array<std::uint16_t, 64> colours{};
    // The product is taken before the mask: colour 9 is 0x0A32, masked to 0x0A22.
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint16_t>(i * 0x0122u & 0x0EEE);
    for (const int level : {3, 7}) {
      layouts_[level] = Counting(0x7000, static_cast<unsigned>(level));
      rom.SetLevel(static_cast<std::uint8_t>(level), layouts_[level], Counting(512 * 32, 9), colours);
    }
    rom_ = (sandbox_.Work() / "game.bin").string();
    // EXPECT, because ASSERT returns from its function and cannot be used in a constructor.
    EXPECT_TRUE(testsupport::WriteFileContents(rom_, rom.Build()));
  }
  // Makes the folder if needed, so a test may call it again for the same name.
  fs::path Dir(const std::string& name) {
    fs::create_directories(sandbox_.Work() / name);
    return sandbox_.Work() / name;
  }
  // The layout a data script carries.
  Bytes ScriptLayout(const fs::path& script) {
    const std::vector<std::string> strings = ScriptStrings(testsupport::ReadFileText(script.string()));
    // Any other count gives an empty layout, which fails the caller's comparison instead of
    // reading past the end.
    return strings.size() == 3 ? FromBase64(strings[2]) : Bytes();
  }

  testing::TProgramSandbox sandbox_;
  std::string rom_;
  // Indexed by level number; only 3 and 7 are filled.
  std::array<Bytes, 8> layouts_;
};

TEST_F(HtmlRun, ASingleRunWritesThePageBesideThePictureAndPrintsWhatItPrinted) {
  const auto plain = sandbox_.Run({"-o", Dir("plain").string(), rom_, "7", "A"});
  const auto r = sandbox_.Run({"--html", "-o", Dir("out").string(), rom_, "7", "A"});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  // The two runs write to different folders, so the text must not depend on the folder or mention
  // the page.
  EXPECT_EQ(r.Out, plain.Out);
  // Compares the whole listing, so a stray file fails too.
  EXPECT_EQ(testsupport::NamesIn(Dir("out")),
            (std::vector<std::string>{"Level_07.js", "Level_07_PlaneA.png", "index.html"}));
  EXPECT_EQ(ScriptLayout(Dir("out") / "Level_07.js"), layouts_[7]);
  EXPECT_EQ(testsupport::ReadFileText((Dir("out") / "index.html").string()), PageText({7}));
}

TEST_F(HtmlRun, TheWholeGameWritesEachLevelsDataAndOnePageOfThemAll) {
  // Called only to make the folder; the run is given the relative "out", which the printed paths
  // must repeat.
  Dir("out");
  const auto r = sandbox_.Run({"--all", "--levels", "7,3", "--html", "-o", "out", rom_});
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 9u) << r.Out;  // six pictures, two scripts, the page, by the paths typed
  EXPECT_EQ(lines[6], "out/Level_07.js");
  EXPECT_EQ(lines[7], "out/Level_03.js");
  EXPECT_EQ(lines[8], "out/index.html");
  EXPECT_EQ(ScriptLayout(Dir("out") / "Level_03.js"), layouts_[3]);
  EXPECT_EQ(ScriptLayout(Dir("out") / "Level_07.js"), layouts_[7]);
  EXPECT_EQ(testsupport::ReadFileText((Dir("out") / "index.html").string()), PageText({7, 3}));
}

TEST_F(HtmlRun, APageThatCannotBeWrittenFailsTheRunAndSaysWhy) {
  fs::create_directories(Dir("out") / "index.html");  // a folder where the page goes
  const auto r = sandbox_.Run({"-q", "--html", "-o", Dir("out").string(), rom_, "7", "AB"});
  EXPECT_EQ(r.Status, 1);
  ASSERT_EQ(Lines(r.Err).size(), 1u) << r.Err;
  EXPECT_NE(r.Err.find("cannot write"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("index.html"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::exists(Dir("out") / "Level_07_PlaneAB.png"));  // the picture is still saved

  // The folder in the page's place is still there. Level 3 was not in the first run, so its script
  // can only come from this one.
  const auto all = sandbox_.Run({"-q", "--all", "--levels", "3", "--html", "-o", Dir("out").string(), rom_});
  EXPECT_EQ(all.Status, 1);
  EXPECT_NE(all.Err.find("index.html"), std::string::npos) << all.Err;
  EXPECT_TRUE(fs::exists(Dir("out") / "Level_03.js"));
}

}  // namespace
}  // namespace zarquex
