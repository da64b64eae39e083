// The palette file: written as GIMP writes palettes, read back from what
// GIMP, Krita and Aseprite save, and refused where it holds anything the
// console cannot show, with the entry and the nearest colour it can.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "art/palette_file.h"
#include "art_fixtures.h"

namespace zarquex {
namespace {

using testsupport::DistinctConsolePalette;

// Tests the palette file both ways: the text the writer makes, and what the reader takes from
// texts built on the same 64 colours. Read hands a text to ReadPaletteFile and gathers the result,
// the colours and the refusals in one TRead. The accepting test compares the whole palette; the
// refusing test alters the writer's own text or gives a foreign one, and looks for parts of the
// messages. The line numbers it expects follow from the writer's layout: four header lines, then
// entry e on line e + 5.
struct TRead {
  bool Ok = false;
  TPalette Colours{};
  std::vector<std::string> Refusals;
};

TRead Read(const std::string& text) {
  TRead read;
  // None of 0x12, 0x34 and 0x56 is a multiple of 32, so no colour the console can show equals this
  // filler, and a reader that stored one in entry 0 before refusing is noticed.
  read.Colours.fill(0x123456);  // left as it was on a refusal
  // The span only borrows the text, which outlives the call. Refusals are kept in the order they
  // are reported, and the cases compare them by position.
  read.Ok = ReadPaletteFile(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                            "Level_07_Palette.gpl", read.Colours,
                            [&](std::string refusal) { read.Refusals.push_back(std::move(refusal)); });
  return read;
}

// Serves the failure messages only: one text a line, and nothing for an empty list.
std::string AllOf(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
}

TEST(PaletteFile, IsWrittenAsGimpWritesPalettesOneNamedEntryALine) {
  TPalette palette = DistinctConsolePalette();
  palette[21] = MakeRgb(224, 96, 0);
  const std::string text = PaletteFileText(palette, 7);
  EXPECT_TRUE(text.starts_with("GIMP Palette\nName: Level 07\nColumns: 16\n#")) << text;
  EXPECT_NE(text.find("\n  0   0   0\tline 0 index 0\n 32   0   0\tline 0 index 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n224  96   0\tline 1 index 5\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n224 224   0\tline 3 index 15\n")) << text;
  EXPECT_EQ(PaletteFileName(7), "Level_07_Palette.gpl");
  EXPECT_EQ(PaletteFileName(112), "Level_112_Palette.gpl");
}

// Each way an editor may save the same 64 colours.
TEST(PaletteFile, ReadsBackWhatTheEditorsSave) {
  const TPalette palette = DistinctConsolePalette();
  // Runs through the entries in order. The callback supplies its own line end and gets the entry
  // number, because some cases vary the name, the alpha or the lines between with it.
  const auto lines = [&](const std::function<std::string(RgbValue, int)>& line) {
    std::string text;
    for (int e = 0; e < 64; ++e) text += line(palette[std::size_t(e)], e);
    return text;
  };
  const auto rgb = [](RgbValue c, const char* between) {
    return std::to_string(RedOf(c)) + between + std::to_string(GreenOf(c)) + between + std::to_string(BlueOf(c));
  };
  struct Case {
    const char* editor;
    std::string text;
  };
  // The Aseprite lines give entry 0 an alpha of 0 and still expect the same palette, so alpha must
  // not touch a colour. In the Windows text the colours follow the name at once, without a Columns
  // or # line.
  const Case cases[] = {
      {"as written", PaletteFileText(palette, 7)},
      {"Krita: unpadded numbers, its own names",
       "GIMP Palette\nName: dusk\nColumns: 8\n#\n" + lines([&](RgbValue c, int e) {
         return rgb(c, " ") + "\tSwatch " + std::to_string(e) + "\n";
       })},
      {"Aseprite: no name or columns, RGBA with alpha",
       "GIMP Palette\nChannels: RGBA\n#\n" + lines([&](RgbValue c, int e) {
         return "  " + rgb(c, " ") + (e == 0 ? "   0" : " 255") + "\tUntitled\n";
       })},
      {"Windows: byte-order mark, CR LF, tabs between numbers, no names",
       "\xEF\xBB\xBFGIMP Palette\r\nName: Level 07\r\n" + lines([&](RgbValue c, int) { return rgb(c, "\t") + "\r\n"; })},
      {"comments and blank lines among the colours, no line end at the end",
       "GIMP Palette\n" + lines([&](RgbValue c, int e) {
         return (e % 16 == 0 ? "\n# line " + std::to_string(e / 16) + "\n" : std::string()) + rgb(c, "  ") +
                " two words\n";
       }) + "# end"},
  };
  for (const Case& c : cases) {
    const TRead read = Read(c.text);
    EXPECT_TRUE(read.Ok) << c.editor << "\n" << AllOf(read.Refusals);
    EXPECT_TRUE(read.Colours == palette) << c.editor;
  }
}

TEST(PaletteFile, RefusesWhatTheConsoleCannotShowNamingEntryAndNearestColour) {
  const std::string good = PaletteFileText(DistinctConsolePalette(), 7);
  // Replaces only the numbers of one entry and keeps its tab and name. The closing line end in the
  // searched name matters: without it, "index 1" would also match "index 10" to "index 15".
  const auto withLine = [&](int entry, const std::string& line) {
    std::string text = good;
    const std::string name = "\tline " + std::to_string(entry / 16) + " index " + std::to_string(entry % 16) + "\n";
    const std::size_t end = text.find(name);
    const std::size_t start = text.rfind('\n', end) + 1;
    text.replace(start, end - start, line);
    return text;
  };
  std::string missing = good;
  // Entry 63 alone is written as 224 224 0, so cutting from there to the end leaves 63 whole
  // colour lines.
  missing.erase(missing.rfind("224 224   0"));
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> refusals;  // each a part of one refusal, in order
  };
  // Components go in steps of 32 up to 224: 255 becomes 224, 100 becomes 96, and 16, halfway
  // between 0 and 32, becomes 32. In the case with two bad colours, an offset found in the good
  // text still fits the altered one because entry 63 lies behind entry 1.
  const Case cases[] = {
      {"colours off the console's steps",
       withLine(5, "255   0  16"), {"Level_07_Palette.gpl:10: entry 5 (line 0 index 5): 255 0 16 is not a colour "
                                           "the console can show; the nearest it can show is 224 0 32"}},
      {"two of them, both named",
       withLine(63, "100 100 100").replace(good.find("\n 32   0   0\t") + 1, 11, " 33   0   0"),
       {"Level_07_Palette.gpl:6: entry 1 (line 0 index 1): 33 0 0 is not a colour the console can show; the "
        "nearest it can show is 32 0 0",
        "Level_07_Palette.gpl:68: entry 63 (line 3 index 15): 100 100 100 is not a colour the console can show; "
        "the nearest it can show is 96 96 96"}},
      {"a component past 255", withLine(2, "64 256 0"), {"Level_07_Palette.gpl:7: 64 256 0 has a component past 255"}},
      {"a line that is no colour", withLine(3, "64 128"),
       {"Level_07_Palette.gpl:8: no colour: '64 128\\tline 0 index 3' does not begin with three whole numbers"}},
      {"a negative component", withLine(3, "64 -32 0"), {":8: no colour"}},
      {"a colour fewer", missing, {"Level_07_Palette.gpl holds 63 colours, not the level's 64"}},
      {"a colour more", good + "0 0 0\textra\n", {"holds 65 colours, not the level's 64"}},
      {"another format", "JASC-PAL\n0100\n64\n", {"Level_07_Palette.gpl is not a GIMP palette: its first line is not 'GIMP Palette'"}},
      {"an empty file", "", {"Level_07_Palette.gpl is not a GIMP palette: it is empty"}},
      {"channels it does not know", "GIMP Palette\nChannels: CMYK\n" + good.substr(good.find("#")),
       {"Level_07_Palette.gpl:2: channels 'CMYK' are neither RGB nor RGBA"}},
  };
  for (const Case& c : cases) {
    const TRead read = Read(c.text);
    EXPECT_FALSE(read.Ok) << c.what;
    EXPECT_EQ(read.Colours[0], 0x123456u) << c.what << ": colours taken from a refused file";
    // Has to stop the test on a mismatch, since the loop below indexes the refusals by the length
    // of the expected list.
    ASSERT_EQ(read.Refusals.size(), c.refusals.size()) << c.what << "\n" << AllOf(read.Refusals);
    for (std::size_t k = 0; k < c.refusals.size(); ++k) {
      EXPECT_NE(read.Refusals[k].find(c.refusals[k]), std::string::npos) << c.what << "\n" << read.Refusals[k];
    }
  }
}

}  // namespace
}  // namespace zarquex
