// The option parser on its own: what each command line gives, or which
// option it names when it refuses one; and the options' help.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace zarquex {
namespace {

using TArgs = std::vector<std::string>;

struct TCase {
  TArgs Args;
  // What the command line gives: each option set (with its value as given)
  // in the order of TOptions, "|", then the words left as arguments; or
  // "refused " and what the refusal's line must name.
  std::string Want;
};

const TArgs kMap = {"rom.bin", "7", "A"};

std::string Described(const TCommandLine& line) {
  const TOptions& o = line.Options;
  std::vector<std::string> set;
  auto flag = [&](bool on, const char* name) {
    if (on) set.push_back(name);
  };
  auto value = [&](const std::optional<std::string>& given, const char* name) {
    if (given) set.push_back(std::string(name) + "=" + *given);
  };
  value(o.OutputDir, "OutputDir");
  flag(o.Indexed, "Indexed");
  flag(o.Zlib, "Zlib");
  value(o.Priority, "Priority");
  flag(o.Help, "Help");
  flag(o.Version, "Version");
  flag(o.Quiet, "Quiet");
  flag(o.All, "All");
  value(o.Levels, "Levels");
  flag(o.Tiles, "Tiles");
  flag(o.Blocks, "Blocks");
  flag(o.Grid, "Grid");
  value(o.Scale, "Scale");
  flag(o.Html, "Html");
  flag(o.Tiled, "Tiled");
  std::string text;
  for (const std::string& item : set) text += item + " ";
  text += "|";
  for (const std::string& word : line.Operands) text += " " + word;
  return text;
}

// Every option of the table, in each of its forms, with the refusals the
// parser makes; what the values mean is checked by ReadCommand.
const TCase kCases[] = {
    // The three-argument form and its neighbours pass through untouched.
    {{}, "|"},
    {kMap, "| rom.bin 7 A"},
    {{"-", "7", "A"}, "| - 7 A"},
    // Options anywhere, as GNU tools take them; a word of "-" and digits
    // stays a level.
    {{"rom.bin", "7", "A", "-o", "maps"}, "OutputDir=maps | rom.bin 7 A"},
    {{"rom.bin", "-o", "maps", "7", "A"}, "OutputDir=maps | rom.bin 7 A"},
    {{"rom.bin", "-1", "A", "--indexed", "-q"}, "Indexed Quiet | rom.bin -1 A"},
    {{"-12", "rom.bin", "--quiet", "-", "-0"}, "Quiet | -12 rom.bin - -0"},
    {{"rom.bin", "--", "-7", "-q"}, "| rom.bin -7 -q"},
    {{"rom.bin", "-1x", "A"}, "refused '-1'"},
    {{"rom.bin", "-1", "-o"}, "refused '-o'"},
    // Every spelling of the output folder; the last one given counts.
    {{"-o", "out", "rom.bin", "7", "A"}, "OutputDir=out | rom.bin 7 A"},
    {{"-oout", "rom.bin"}, "OutputDir=out | rom.bin"},
    {{"--output-dir", "out", "rom.bin"}, "OutputDir=out | rom.bin"},
    {{"--output-dir=out=1", "rom.bin"}, "OutputDir=out=1 | rom.bin"},
    {{"--output-dir=", "rom.bin"}, "OutputDir= | rom.bin"},
    {{"-o", "first", "-o", "second"}, "OutputDir=second |"},
    // A value is taken as it is, even when it looks like an option.
    {{"-o", "--help", "rom.bin"}, "OutputDir=--help | rom.bin"},
    {{"-o", "--", "rom.bin"}, "OutputDir=-- | rom.bin"},
    // "--" ends the options, so a ROM path may begin with "-".
    {{"--", "-rom.bin", "7", "A"}, "| -rom.bin 7 A"},
    {{"-o", "out", "--", "--", "7"}, "OutputDir=out | -- 7"},
    // Flags, alone and grouped; a value option ends a group.
    {{"-h"}, "Help |"},
    {{"--help", "rom.bin", "7", "A"}, "Help | rom.bin 7 A"},
    {{"--version"}, "Version |"},
    {{"--indexed", "-o", "out", "rom.bin", "7", "AB"}, "OutputDir=out Indexed | rom.bin 7 AB"},
    {{"-ho", "out"}, "OutputDir=out Help |"},
    {{"-hoh"}, "OutputDir=h Help |"},
    {{"-qh"}, "Help Quiet |"},
    // The encoders, the layers and the whole game; values as given.
    {{"--zlib", "rom.bin", "7", "A"}, "Zlib | rom.bin 7 A"},
    {{"--priority", "low", "rom.bin", "7", "AB"}, "Priority=low | rom.bin 7 AB"},
    {{"--priority=high"}, "Priority=high |"},
    {{"--priority=medium"}, "Priority=medium |"},
    {{"--all", "rom.bin"}, "All | rom.bin"},
    {{"--all", "--levels", "1-3,7", "rom.bin"}, "All Levels=1-3,7 | rom.bin"},
    {{"--levels=", "--all"}, "All Levels= |"},
    // The sheets.
    {{"--tiles", "--blocks", "--grid", "rom.bin"}, "Tiles Blocks Grid | rom.bin"},
    {{"--scale", "3", "--tiles"}, "Tiles Scale=3 |"},
    {{"--scale=x"}, "Scale=x |"},
    // The Tiled map.
    {{"--tiled", "rom.bin", "7", "A"}, "Tiled | rom.bin 7 A"},
    {{"--all", "--tiled", "rom.bin"}, "All Tiled | rom.bin"},
    // The map page.
    {{"--html", "rom.bin", "7", "A"}, "Html | rom.bin 7 A"},
    // Refusals name the option as the user wrote it.
    {{"-x", "rom.bin", "7", "A"}, "refused '-x'"},
    {{"-hx"}, "refused '-x'"},
    {{"--bogus"}, "refused '--bogus'"},
    {{"--bogus=1"}, "refused '--bogus'"},
    {{"--HELP"}, "refused '--HELP'"},
    {{"--outputdir", "out"}, "refused '--outputdir'"},
    {{"-V"}, "refused '-V'"},  // --version has no short form
    {{"---"}, "refused '---'"},
    {{"-o"}, "refused '-o'"},
    {{"-h", "--output-dir"}, "refused '--output-dir'"},
    {{"--priority"}, "refused '--priority low|high'"},
    {{"--levels"}, "refused '--levels LIST'"},
    {{"--tiles", "--scale"}, "refused '--scale N'"},
    // A flag takes no value.
    {{"--help=yes"}, "refused '--help'"},
    {{"--version=1"}, "refused '--version'"},
    {{"--quiet=1"}, "refused '--quiet'"},
    {{"--indexed=1"}, "refused '--indexed'"},
    {{"--zlib=9"}, "refused '--zlib'"},
    {{"--all=rom.bin"}, "refused '--all'"},
    {{"--tiles=1"}, "refused '--tiles'"},
    {{"--blocks=1"}, "refused '--blocks'"},
    {{"--grid=1"}, "refused '--grid'"},
    {{"--tiled=1"}, "refused '--tiled'"},
    {{"--html=1"}, "refused '--html'"},
};

std::string Shown(const TArgs& args) {
  std::string text;
  for (const auto& a : args) text += "[" + a + "]";
  return text;
}

TEST(Options, ParsesEachCommandLineOrNamesTheOptionItRefuses) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(Shown(c.Args));
    const TResult<TCommandLine> line = ParseOptions(c.Args);
    if (c.Want.starts_with("refused ")) {
      ASSERT_FALSE(line.Ok());
      EXPECT_NE(line.Cause().find(c.Want.substr(8)), std::string::npos) << line.Cause();
      EXPECT_EQ(line.Cause().find('\n'), std::string::npos) << line.Cause();
      continue;
    }
    ASSERT_TRUE(line.Ok()) << line.Cause();
    EXPECT_EQ(Described(*line), c.Want);
  }
}

// Each option with its forms and its text, wrapped within 80 columns,
// with whatever line end is asked for.
TEST(Options, HelpTextShowsEveryFormWithinEightyColumns) {
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    const std::string text = OptionsHelpText(lineEnd);
    for (const char* form : {"  -o, --output-dir=DIR  write", "      --indexed  ", "      --zlib  ",
                             "      --priority=low|high", "  -q, --quiet  ", "      --all  ", "      --levels=LIST  ",
                             "      --tiles  ", "      --blocks  ", "      --grid  ", "      --scale=N  ", "      --tiled  ",
                             "  -h, --help  ", "      --version  "})
      EXPECT_NE(text.find(form), std::string::npos) << form;
    ASSERT_TRUE(text.ends_with(lineEnd));
    std::size_t start = 0;
    for (std::size_t end = text.find(lineEnd); end != std::string::npos; end = text.find(lineEnd, start)) {
      const std::string line = text.substr(start, end - start);
      EXPECT_LE(line.size(), 80u) << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      EXPECT_FALSE(line.ends_with(" ")) << line;
      // Each option's text in one column, also below forms too long to
      // leave room beside them (--priority=low|high).
      if (!line.starts_with("  -") && !line.starts_with("      --")) {
        EXPECT_TRUE(line.starts_with(std::string(24, ' ')) && line[24] != ' ') << line;
      } else if (const std::size_t formsEnd = line.find("  ", 6); formsEnd != std::string::npos && formsEnd + 2 <= 24) {
        EXPECT_TRUE(line.size() > 24 && line[23] == ' ' && line[24] != ' ') << line;
      } else {
        EXPECT_EQ(formsEnd, std::string::npos) << line;  // the forms alone, the text below
      }
      start = end + lineEnd.size();
    }
    EXPECT_EQ(start, text.size());
  }
}

}  // namespace
}  // namespace zarquex
