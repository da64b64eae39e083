// The command a command line gives once every option and argument is
// checked, or the line that refuses it, in the order the checks are made:
// the options' syntax, the layer, the help and version, the sheets, then
// the whole game's or the single map's arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

using TArgs = std::vector<std::string>;

std::string Describe(const TPictureJob& job, bool quiet) {
  std::string text;
  if (job.Format == TMapFormat::Indexed) text += " indexed";
  if (job.Engine == TDeflateEngine::Zlib) text += " zlib";
  if (quiet) text += " quiet";
  return text;
}

std::string Describe(const TSheetChoice& sheets) {
  std::string text;
  if (sheets.Tiles) text += " tiles";
  if (sheets.Blocks) text += " blocks";
  if (sheets.View.Grid) text += " grid";
  if (sheets.View.Scale != 1) text += " x" + std::to_string(sheets.View.Scale);
  return text;
}

std::string Describe(const std::optional<TPriority>& priority) {
  if (!priority) return "";
  return *priority == TPriority::Low ? " low" : " high";
}

// One line for what a command holds, for the table below.
std::string Describe(const TResult<TCommand>& command) {
  // The three-argument form's arguments are refused with the usage text,
  // anything else with the line alone.
  if (!command) return (command.Kind() == TFailureKind::Usage ? "usage: " : "refused: ") + command.Cause();
  if (const auto* help = std::get_if<THelpCommand>(&*command)) return "help " + help->ProgramName;
  if (std::holds_alternative<TVersionCommand>(*command)) return "version";
  if (const auto* single = std::get_if<TMapCommand>(&*command)) {
    const TRunPlan& plan = single->Plan;
    if (plan.Maps.size() != 1) return "map plan of " + std::to_string(plan.Maps.size()) + " maps";
    const TMapArguments& map = plan.Maps[0];
    std::string text = "map " + map.RomPath + " " + std::to_string(map.Level) + " " + map.Plane.Name;
    text += Describe(map.Priority) + Describe(plan.Sheets) + Describe(plan.Picture, plan.Quiet);
    if (plan.Tiled) text += " tiled";
    if (plan.Page) text += " html";
    if (single->OutputDir) text += " -o " + *single->OutputDir;
    return text;
  }
  if (const auto* list = std::get_if<TListCommand>(&*command)) return "list " + list->RomPath;
  const TAllLevelsCommand& all = std::get<TAllLevelsCommand>(*command);
  const TRunPlan& plan = all.Plan;
  std::string text = "all " + plan.RomPath + " levels";
  for (const std::uint8_t level : plan.Levels) text += " " + std::to_string(level);
  // Each level's composite, plane A and plane B, in one layer or none.
  if (plan.Maps.size() != 3 * plan.Levels.size()) return text + " with " + std::to_string(plan.Maps.size()) + " maps";
  if (plan.LevelsFromRom) text += " from the ROM";
  text += Describe(plan.Layer) + Describe(plan.Sheets) +
          Describe(plan.Picture, plan.Quiet);
  if (plan.Tiled) text += " tiled";
  if (plan.Page) text += " html";
  if (plan.Quiet) text += " (quiet run)";
  if (all.OutputDir) text += " -o " + *all.OutputDir;
  return text;
}

// `{rom}` stands for a ROM image and `{dir}` for a directory.
std::string Expanded(std::string text, const std::string& rom, const std::string& dir) {
  for (const auto& [mark, path] : {std::pair<std::string, std::string>{"{rom}", rom}, {"{dir}", dir}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + path.size())) {
      text.replace(at, mark.size(), path);
    }
  }
  return text;
}

TEST(Command, EachCommandLineGivesItsCommandOrTheLineThatRefusesIt) {
  testsupport::TTempDir dir;
  const std::string rom = dir.File("rom.bin");
  ASSERT_TRUE(testsupport::WriteFileContents(rom, std::string("ROM")));

  const struct {
    TArgs Args;
    std::string Want;
  } cases[] = {
      {{"{rom}", "7", "A"}, "map {rom} 7 A"},
      {{"{rom}", "12", "ab", "-o", "maps"}, "map {rom} 12 AB -o maps"},
      {{"--zlib", "--indexed", "-q", "{rom}", "7", "B"}, "map {rom} 7 B indexed zlib quiet"},
      {{"--priority", "low", "{rom}", "7", "AB"}, "map {rom} 7 AB low"},
      {{"--priority=high", "{rom}", "7", "A"}, "map {rom} 7 A high"},
      {{"--tiles", "--blocks", "--grid", "--scale", "3", "{rom}", "7", "A"}, "map {rom} 7 A tiles blocks grid x3"},
      // Swapped, the level and the plane would draw a blank level 0.
      {{"{rom}", "A", "7"}, "usage: did you mean 'zarquex {rom} 7 A'? (the level comes before the plane)"},
      {{"{rom}", "300", "x"}, "map {rom} 44 X"},
      {{"--tiled", "--blocks", "{rom}", "3", "B"}, "map {rom} 3 B blocks tiled"},
      {{"--html", "{rom}", "3", "B"}, "map {rom} 3 B html"},
      {{"--help", "--grid"}, "help zarquex"},
      {{"--version", "--scale", "9"}, "version"},
      // The layer is checked before anything else, --help included.
      {{"--priority", "medium", "{rom}", "7", "A"}, "refused: option '--priority' takes low or high, not 'medium'"},
      {{"--priority", "Low", "--help"}, "refused: option '--priority' takes low or high, not 'Low'"},
      {{"--priority", "x", "--bogus"}, "refused: unknown option '--bogus'"},
      // The sheets' options.
      {{"--grid", "{rom}", "7", "A"}, "refused: option '--grid' marks the block sheets: it needs --blocks"},
      {{"--scale", "9", "--tiles", "{rom}", "7", "A"}, "refused: the scale '9' is not a whole number from 1 to 8"},
      {{"--scale", "0", "--blocks", "{rom}", "7", "A"}, "refused: the scale '0' is not a whole number from 1 to 8"},
      {{"--scale", "2", "{rom}", "7", "A"}, "refused: option '--scale' sizes the sheets: it needs --tiles or --blocks"},
      // The single map's arguments.
      {{"--levels", "1", "{rom}", "7", "A"}, "refused: option '--levels' chooses the levels of --all: it needs --all"},
      {{"{rom}", "7"}, "usage: expected 3 arguments (ROM LEVEL PLANE), got 2"},
      {{"{dir}", "7", "A"}, "usage: cannot open ROM image '{dir}': is a directory"},
      {{"{rom}", "7", ""}, "usage: the plane is empty; it must be A, B or AB"},
      // The whole game.
      {{"--all", "{rom}"}, "all {rom} levels from the ROM"},
      {{"--all", "--levels", "3,1-2,3", "-q", "--indexed", "--tiles", "-o", "out", "{rom}"},
       "all {rom} levels 3 1 2 tiles indexed quiet (quiet run) -o out"},
      {{"--all", "--priority", "high", "{rom}"}, "all {rom} levels from the ROM high"},
      {{"--all", "--tiled", "--levels", "2", "{rom}"}, "all {rom} levels 2 tiled"},
      {{"--all", "--html", "--levels", "2", "{rom}"}, "all {rom} levels 2 html"},
      {{"--all"}, "refused: --all takes one argument, the ROM image: zarquex --all ROM"},
      {{"--all", "{rom}", "7", "A"}, "refused: --all takes one argument, the ROM image: zarquex --all ROM"},
      {{"--all", "{dir}"}, "refused: cannot open ROM image '{dir}': is a directory"},
      {{"--all", "--levels", "9-1", "{rom}"},
       "refused: the level list '9-1' has a range that runs backwards; it must be levels from 0 to 255 such as 1-8 "
       "or 3,5,7"},
      {{"--all", "--grid", "{rom}"}, "refused: option '--grid' marks the block sheets: it needs --blocks"},
      // The level list.
      {{"--list", "{rom}"}, "list {rom}"},
      {{"--list", "--all", "{rom}"}, "refused: options '--list' and '--all' do not go together"},
      {{"--list", "{rom}", "7"}, "refused: --list takes one argument, the ROM image: zarquex --list ROM"},
      {{"--list", "{dir}"}, "refused: cannot open ROM image '{dir}': is a directory"},
      // A list draws nothing: the options of drawing are refused, by their long names.
      {{"--list", "--html", "{rom}"}, "refused: option '--html' has no use with --list: zarquex --list ROM"},
      {{"--tiled", "--list", "{rom}"}, "refused: option '--tiled' has no use with --list: zarquex --list ROM"},
      {{"--list", "-o", "out", "{rom}"}, "refused: option '--output-dir' has no use with --list: zarquex --list ROM"},
      {{"--list", "{rom}", "--levels=1-3"}, "refused: option '--levels' has no use with --list: zarquex --list ROM"},
      {{"-q", "--list", "{rom}"}, "refused: option '--quiet' has no use with --list: zarquex --list ROM"},
      {{"--list", "--help"}, "help zarquex"},
  };
  for (const auto& c : cases) {
    TArgs args;
    for (const std::string& arg : c.Args) args.push_back(Expanded(arg, rom, dir.Path().string()));
    std::string shown;
    for (const std::string& arg : c.Args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    EXPECT_EQ(Describe(ReadCommand(args, "zarquex")), Expanded(c.Want, rom, dir.Path().string()));
  }
  // A ROM image that is not there, in the system's words.
  const TResult<TCommand> missing = ReadCommand({dir.File("missing.bin"), "7", "A"}, "zarquex");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.Cause().starts_with("cannot open ROM image '" + dir.File("missing.bin") + "': "))
      << missing.Cause();
}

}  // namespace
}  // namespace zarquex
