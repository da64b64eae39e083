// The option parser on its own: what each command line gives, or which
// option it names when it refuses one; and the options' help.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/options.h"

namespace zarquex {
namespace {

using TArgs = std::vector<std::string>;

struct TCase {
  TArgs Args;
  // What the command line gives: each option set, by its long form (with
  // its value as given after "="), "|", then the words left as arguments;
  // or "refused " and what the refusal's line must name.
  std::string Want;
};

const TArgs kMap = {"rom.bin", "7", "A"};

// The options of `want` ("output-dir=maps indexed"), set as the table's
// rules set them: each named by its long form, with its value after "=".
TOptions Expected(const std::string& want) {
  TOptions options;
  std::size_t start = 0;
  while (start < want.size()) {
    const std::size_t end = std::min(want.find(' ', start), want.size());
    const std::string item = want.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = item.find('=');
    const std::string name = item.substr(0, equals);
    const auto rules = OptionRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const TOptionRule& r) { return r.Long == name; });
    if (rule == rules.end()) {
      ADD_FAILURE() << "no option " << name << " in the table";
      continue;
    }
    rule->Apply(options, equals == std::string::npos ? std::string() : item.substr(equals + 1));
  }
  return options;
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
    {{"rom.bin", "7", "A", "-o", "maps"}, "output-dir=maps | rom.bin 7 A"},
    {{"rom.bin", "-o", "maps", "7", "A"}, "output-dir=maps | rom.bin 7 A"},
    {{"rom.bin", "-1", "A", "--indexed", "-q"}, "indexed quiet | rom.bin -1 A"},
    {{"-12", "rom.bin", "--quiet", "-", "-0"}, "quiet | -12 rom.bin - -0"},
    {{"rom.bin", "--", "-7", "-q"}, "| rom.bin -7 -q"},
    {{"rom.bin", "-1x", "A"}, "refused '-1'"},
    {{"rom.bin", "-1", "-o"}, "refused '-o'"},
    // Every spelling of the output folder; the last one given counts.
    {{"-o", "out", "rom.bin", "7", "A"}, "output-dir=out | rom.bin 7 A"},
    {{"-oout", "rom.bin"}, "output-dir=out | rom.bin"},
    {{"--output-dir", "out", "rom.bin"}, "output-dir=out | rom.bin"},
    {{"--output-dir=out=1", "rom.bin"}, "output-dir=out=1 | rom.bin"},
    {{"--output-dir=", "rom.bin"}, "output-dir= | rom.bin"},
    {{"-o", "first", "-o", "second"}, "output-dir=second |"},
    // A value is taken as it is, even when it looks like an option.
    {{"-o", "--help", "rom.bin"}, "output-dir=--help | rom.bin"},
    {{"-o", "--", "rom.bin"}, "output-dir=-- | rom.bin"},
    // "--" ends the options, so a ROM path may begin with "-".
    {{"--", "-rom.bin", "7", "A"}, "| -rom.bin 7 A"},
    {{"-o", "out", "--", "--", "7"}, "output-dir=out | -- 7"},
    // Flags, alone and grouped; a value option ends a group.
    {{"-h"}, "help |"},
    {{"--help", "rom.bin", "7", "A"}, "help | rom.bin 7 A"},
    {{"--version"}, "version |"},
    {{"--indexed", "-o", "out", "rom.bin", "7", "AB"}, "output-dir=out indexed | rom.bin 7 AB"},
    {{"-ho", "out"}, "output-dir=out help |"},
    {{"-hoh"}, "output-dir=h help |"},
    {{"-qh"}, "help quiet |"},
    // The encoders, the layers and the whole game; values as given.
    {{"--zlib", "rom.bin", "7", "A"}, "zlib | rom.bin 7 A"},
    {{"--priority", "low", "rom.bin", "7", "AB"}, "priority=low | rom.bin 7 AB"},
    {{"--priority=high"}, "priority=high |"},
    {{"--priority=medium"}, "priority=medium |"},
    {{"--all", "rom.bin"}, "all | rom.bin"},
    {{"--all", "--levels", "1-3,7", "rom.bin"}, "all levels=1-3,7 | rom.bin"},
    {{"--levels=", "--all"}, "all levels= |"},
    // The sheets.
    {{"--tiles", "--blocks", "--grid", "rom.bin"}, "tiles blocks grid | rom.bin"},
    {{"--scale", "3", "--tiles"}, "tiles scale=3 |"},
    {{"--scale=x"}, "scale=x |"},
    // The Tiled map.
    {{"--tiled", "rom.bin", "7", "A"}, "tiled | rom.bin 7 A"},
    {{"--all", "--tiled", "rom.bin"}, "all tiled | rom.bin"},
    // The map page.
    {{"--html", "rom.bin", "7", "A"}, "html | rom.bin 7 A"},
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
    const std::size_t bar = c.Want.find('|');
    EXPECT_TRUE(line->Options == Expected(c.Want.substr(0, bar)));
    std::string operands;
    for (const std::string& word : line->Operands) operands += " " + word;
    EXPECT_EQ(operands, c.Want.substr(bar + 1));
  }
}

// Every option of the table, in each of its forms, sets what its rule sets
// and nothing else; a value option takes its value in each of its forms.
TEST(Options, EveryOptionOfTheTableInEachOfItsForms) {
  for (const TOptionRule& rule : OptionRules()) {
    const std::string name = "--" + std::string(rule.Long);
    const std::string value = rule.Value.empty() ? std::string() : std::string("v");
    TOptions want;
    rule.Apply(want, value);
    EXPECT_FALSE(want == TOptions()) << name << " sets nothing";
    std::vector<TArgs> forms;
    if (rule.Value.empty()) {
      forms.push_back({name, "rom.bin"});
      if (rule.Short != '\0') forms.push_back({std::string("-") + rule.Short, "rom.bin"});
    } else {
      forms.push_back({name, value, "rom.bin"});
      forms.push_back({name + "=" + value, "rom.bin"});
      if (rule.Short != '\0') {
        forms.push_back({std::string("-") + rule.Short, value, "rom.bin"});
        forms.push_back({std::string("-") + rule.Short + value, "rom.bin"});
      }
    }
    for (const TArgs& args : forms) {
      SCOPED_TRACE(Shown(args));
      const TResult<TCommandLine> line = ParseOptions(args);
      ASSERT_TRUE(line.Ok()) << line.Cause();
      EXPECT_TRUE(line->Options == want);
      EXPECT_EQ(line->Operands, TArgs{"rom.bin"});
    }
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
