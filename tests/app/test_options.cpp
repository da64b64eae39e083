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

struct TParsed {
  std::optional<std::string> OutputDir;
  bool Help = false;
  bool Version = false;
  TArgs Operands;
  bool Indexed = false;
  bool Quiet = false;
};

struct TCase {
  TArgs Args;
  std::optional<TParsed> Want;  // nothing: refused
  std::string NamedInWhy;       // what the refusal's line must name
};

const TCase kCases[] = {
    // The three-argument form and its neighbours pass through untouched.
    {{}, TParsed{}, ""},
    {{"rom.bin", "7", "A"}, TParsed{{}, false, false, {"rom.bin", "7", "A"}}, ""},
    {{"-", "7", "A"}, TParsed{{}, false, false, {"-", "7", "A"}}, ""},
    // Options anywhere, as GNU tools take them; a word of "-" and digits
    // stays a level.
    {{"rom.bin", "7", "A", "-o", "maps"}, TParsed{"maps", false, false, {"rom.bin", "7", "A"}}, ""},
    {{"rom.bin", "-o", "maps", "7", "A"}, TParsed{"maps", false, false, {"rom.bin", "7", "A"}}, ""},
    {{"rom.bin", "-1", "A", "--indexed", "-q"}, TParsed{{}, false, false, {"rom.bin", "-1", "A"}, true, true}, ""},
    {{"-12", "rom.bin", "--quiet", "-", "-0"}, TParsed{{}, false, false, {"-12", "rom.bin", "-", "-0"}, false, true}, ""},
    {{"rom.bin", "--", "-7", "-q"}, TParsed{{}, false, false, {"rom.bin", "-7", "-q"}}, ""},
    {{"rom.bin", "-1x", "A"}, std::nullopt, "'-1'"},
    {{"rom.bin", "-1", "-o"}, std::nullopt, "'-o'"},
    // Every spelling of the output folder; the last one given counts.
    {{"-o", "out", "rom.bin", "7", "A"}, TParsed{"out", false, false, {"rom.bin", "7", "A"}}, ""},
    {{"-oout", "rom.bin"}, TParsed{"out", false, false, {"rom.bin"}}, ""},
    {{"--output-dir", "out", "rom.bin"}, TParsed{"out", false, false, {"rom.bin"}}, ""},
    {{"--output-dir=out=1", "rom.bin"}, TParsed{"out=1", false, false, {"rom.bin"}}, ""},
    {{"--output-dir=", "rom.bin"}, TParsed{"", false, false, {"rom.bin"}}, ""},
    {{"-o", "first", "-o", "second"}, TParsed{"second", false, false, {}}, ""},
    // A value is taken as it is, even when it looks like an option.
    {{"-o", "--help", "rom.bin"}, TParsed{"--help", false, false, {"rom.bin"}}, ""},
    {{"-o", "--", "rom.bin"}, TParsed{"--", false, false, {"rom.bin"}}, ""},
    // "--" ends the options, so a ROM path may begin with "-".
    {{"--", "-rom.bin", "7", "A"}, TParsed{{}, false, false, {"-rom.bin", "7", "A"}}, ""},
    {{"-o", "out", "--", "--", "7"}, TParsed{"out", false, false, {"--", "7"}}, ""},
    // Flags, alone and grouped; a value option ends a group.
    {{"-h"}, TParsed{{}, true, false, {}}, ""},
    {{"--help", "rom.bin", "7", "A"}, TParsed{{}, true, false, {"rom.bin", "7", "A"}}, ""},
    {{"--version"}, TParsed{{}, false, true, {}}, ""},
    {{"--indexed", "-o", "out", "rom.bin", "7", "AB"}, TParsed{"out", false, false, {"rom.bin", "7", "AB"}, true}, ""},
    {{"-ho", "out"}, TParsed{"out", true, false, {}}, ""},
    {{"-hoh"}, TParsed{"h", true, false, {}}, ""},
    // Refusals name the option as the user wrote it.
    {{"-x", "rom.bin", "7", "A"}, std::nullopt, "'-x'"},
    {{"-hx"}, std::nullopt, "'-x'"},
    {{"--bogus"}, std::nullopt, "'--bogus'"},
    {{"--bogus=1"}, std::nullopt, "'--bogus'"},
    {{"--HELP"}, std::nullopt, "'--HELP'"},
    {{"--outputdir", "out"}, std::nullopt, "'--outputdir'"},
    {{"-V"}, std::nullopt, "'-V'"},  // --version has no short form
    {{"---"}, std::nullopt, "'---'"},
    {{"--help=yes"}, std::nullopt, "'--help'"},
    {{"--indexed=1"}, std::nullopt, "'--indexed'"},
    {{"-o"}, std::nullopt, "'-o'"},
    {{"-h", "--output-dir"}, std::nullopt, "'--output-dir'"},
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
    if (!c.Want) {
      ASSERT_FALSE(line.Ok());
      EXPECT_NE(line.Cause().find(c.NamedInWhy), std::string::npos) << line.Cause();
      EXPECT_EQ(line.Cause().find('\n'), std::string::npos) << line.Cause();
      continue;
    }
    ASSERT_TRUE(line.Ok()) << line.Cause();
    EXPECT_EQ(line->Options.OutputDir, c.Want->OutputDir);
    EXPECT_EQ(line->Options.Help, c.Want->Help);
    EXPECT_EQ(line->Options.Version, c.Want->Version);
    EXPECT_EQ(line->Options.Indexed, c.Want->Indexed);
    EXPECT_EQ(line->Options.Quiet, c.Want->Quiet);
    EXPECT_EQ(line->Operands, c.Want->Operands);
  }
}

// Each option with its forms and its text, wrapped within 80 columns,
// with whatever line end is asked for.
TEST(Options, HelpTextShowsEveryFormWithinEightyColumns) {
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    const std::string text = OptionsHelpText(lineEnd);
    for (const char* form : {"  -o, --output-dir=DIR  write", "      --indexed  ", "  -q, --quiet  ",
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
