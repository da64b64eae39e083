/*
 * Turns the command line into one checked, typed value and then runs it. ReadCommand parses the
 * words, checks the options and picks one alternative of TCommand; a check that fails comes back
 * as a failure before any command has started. RunCommand hands the value to the Run overload for
 * its type. The two forms that draw differ in the plan built for them and meet again in
 * RunDrawing, which adds the output place; listing and importing take their own paths.
 */
#include "app/command.h"

#include <algorithm>
#include <utility>

#include "app/console_text.h"
#include "app/failure_cause.h"
#include "app/installed.h"
#include "app/level_list.h"
#include "app/options.h"
#include "app/output_place.h"
#include "app/runner.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
#if ZARQUEX_HAVE_IMPORT
#include "levelimport/level_import.h"
#endif

namespace zarquex {

namespace {

// The demo ROM an installed copy brings along, else the one a build makes
// beside the program; "" when neither is there.
std::string DemoRom(const std::string& programDirectory) {
  std::string installed = InstalledDataFile(programDirectory, "zarquex/demo.rom");
  // With no program directory the path below would be a bare "demo.rom", looked up in the current
  // directory. The directory is joined without a separator, so it must end in one.
  if (!installed.empty() || programDirectory.empty()) return installed;
  const std::string built = programDirectory + "demo.rom";
  // A failed lookup counts as no demo ROM, and so does anything of that name that is not a regular
  // file.
  const TResult<TFileKind> kind = FileKindOf(built);
  // From the current directory as the user would type it ("build/demo.rom").
  return kind && *kind == TFileKind::Regular ? ShownDirectory(programDirectory, CurrentDirectory()) + "demo.rom"
                                             : std::string();
}

// How each picture of the run is encoded: the same for one map and for the
// whole game.
TPictureJob PictureOf(const TOptions& options) {
  TPictureJob picture;
  picture.Format = options.Indexed ? TMapFormat::Indexed : TMapFormat::Rgba16;
  picture.Engine = options.Zlib ? TDeflateEngine::Zlib : TDeflateEngine::TileMap;
  return picture;
}

// The result carries a bad value, the optional inside it an option not given: no --priority is a
// success holding an empty optional, while "--priority mid" is a failure.
TResult<std::optional<TPriority>> PriorityOf(const TOptions& options) {
  if (!options.Priority) return std::optional<TPriority>();
  if (*options.Priority == "low") return std::optional<TPriority>(TPriority::Low);
  if (*options.Priority == "high") return std::optional<TPriority>(TPriority::High);
  return Failure("option '--priority' takes low or high, not " + Quoted(*options.Priority), TFailureKind::Option);
}

// The sheets the options ask for (--tiles, --blocks, --grid, --scale); a
// failure when --scale is not a scale or --grid or --scale come without a
// sheet to apply to.
TResult<TSheetChoice> SheetChoiceOf(const TOptions& options) {
  TSheetChoice choice;
  choice.Tiles = options.Tiles;
  choice.Blocks = options.Blocks;
  choice.View.Grid = options.Grid;
  // Tested against --blocks alone, so "--tiles --grid" fails too.
  if (options.Grid && !options.Blocks) {
    return Failure("option '--grid' marks the block sheets: it needs --blocks", TFailureKind::Option);
  }
  if (options.Scale) {
    // Parsed before the test for a sheet, so a malformed scale is reported as such even when
    // --tiles and --blocks are both absent.
    const TResult<int> scale = ParseSheetScale(*options.Scale);
    if (!scale) return scale.Failure();
    if (!choice.Any()) {
      return Failure("option '--scale' sizes the sheets: it needs --tiles or --blocks", TFailureKind::Option);
    }
    choice.View.Scale = *scale;
  }
  return choice;
}

// The first option given that --list has no use for, by its long name;
// none when there is none.
std::optional<std::string_view> OptionUnusedByList(const TOptions& o) {
  // The order of this table, not that of the command line, decides which option is named: "--html
  // --zlib" reports --zlib. The names are string literals, so the returned view outlives the
  // array.
  const std::pair<bool, std::string_view> given[] = {
      {o.OutputDir.has_value(), "--output-dir"}, {o.Indexed, "--indexed"}, {o.Zlib, "--zlib"},
      {o.Priority.has_value(), "--priority"},    {o.Quiet, "--quiet"},     {o.Levels.has_value(), "--levels"},
      {o.Tiles, "--tiles"},                      {o.Blocks, "--blocks"},   {o.Grid, "--grid"},
      {o.Scale.has_value(), "--scale"},          {o.Html, "--html"},       {o.Tiled, "--tiled"}};
  for (const auto& [set, name] : given)
    if (set) return name;
  return std::nullopt;
}

// The ROM of --all or --list: one that cannot be opened is the option's
// failure, with no usage text, which shows only the three-argument form.
TResult<void> CheckOptionRom(const std::string& path) {
  // Keeps the cause but replaces the kind, since main chooses the message and the exit status by
  // the kind.
  if (const TResult<void> rom = CheckRomPath(path); !rom) return Failure(rom.Cause(), TFailureKind::Option);
  return {};
}

TResult<TCommand> AllLevelsCommand(const TOptions& options, std::optional<TPriority> priority,
                                   const TSheetChoice& sheets, const std::vector<std::string>& operands) {
  if (operands.size() != 1) {
    return Failure("--all takes one argument, the ROM image: zarquex --all ROM", TFailureKind::Option);
  }
  if (const TResult<void> rom = CheckOptionRom(operands[0]); !rom) return rom.Failure();
  // Without --levels, every level the ROM holds: found when the run reads it.
  std::vector<std::uint8_t> levels;
  if (options.Levels) {
    TResult<std::vector<std::uint8_t>> chosen = ParseLevelList(*options.Levels);
    if (!chosen) return chosen.Failure();
    levels = std::move(*chosen);
  }
  TRunPlan plan = WholeGamePlan(operands[0], levels, priority, sheets, options.Tiled, options.Html, PictureOf(options),
                                options.Quiet);
  // Follows the option's presence, not the list's length: without --levels the list passed above
  // is empty and this flag is what gives it its meaning.
  plan.LevelsFromRom = !options.Levels;
  return TCommand(TAllLevelsCommand{std::move(plan), options.OutputDir});
}

TResult<void> Run(const THelpCommand& help) {
  PrintHelp(help.ProgramName, DemoRom(ProgramDirectory()));
  return {};
}

TResult<void> Run(const TVersionCommand&) {
  PrintVersion();
  return {};
}

// The one way a run that draws goes, whichever form asked for it.
TResult<void> RunDrawing(TRunPlan plan, const std::optional<std::string>& outputDir) {
  // Chosen before the plan runs, so an output place that cannot be had fails the run before any
  // drawing. The plan is taken by value because its place is filled in here while the command
  // stays const.
  TResult<TOutputPlace> place = ChooseOutputPlace(outputDir);
  if (!place) return place.Failure();
  plan.Place = std::move(*place);
  return RunPlan(plan);
}

TResult<void> Run(const TMapCommand& command) { return RunDrawing(command.Plan, command.OutputDir); }

TResult<void> Run(const TListCommand& command) { return PrintLevelList(command.RomPath); }

TResult<void> Run(const TImportCommand& command) {
#if ZARQUEX_HAVE_IMPORT
  const TResult<TImportReport> report = ImportLevels({command.MapPaths, command.RomPath, command.OutPath});
  if (!report) return report.Failure();
  const TMapFindings& findings = report->Findings;
  for (const std::string& note : findings.Notes()) ReportError(note);
  for (const std::string& warning : findings.Warnings()) ReportError("warning: " + warning);
  // The count can exceed the warnings kept as text. With 20 kept of 25 counted, the 20 are printed
  // and then "and 5 more warnings".
  if (findings.WarningCount() > findings.Warnings().size()) {
    ReportError("and " + std::to_string(findings.WarningCount() - findings.Warnings().size()) + " more warnings");
  }
  if (findings.RefusalCount() != 0) {
    // Bounded by the texts kept as well as by kRefusalsShown, so the index below stays in range.
    // The closing line gives the full count, however few were shown.
    const std::size_t shown = std::min(findings.Refusals().size(), kRefusalsShown);
    for (std::size_t k = 0; k < shown; ++k) ReportError(findings.Refusals()[k]);
    const std::size_t count = findings.RefusalCount();
    ReportError(std::to_string(count) + (count == 1 ? " refusal" : " refusals") + " in all: " +
                Quoted(command.OutPath) + " not written");
    // Every refusal line has been said by now, so the failure is returned as Reported, which
    // leaves main nothing more to say.
    return Reported();
  }
  // Reached only without refusals: the notes on saving and the line for each changed level
  // describe an image that was written.
  for (const std::string& note : report->SaveNotes) ReportError(note);
  for (const TLevelChange& change : report->Levels) ConsoleWriteNativeLine(ChangeLine(change));
  return {};
#else
  // front() needs at least one map path. ReadCommand makes an import command only when the options
  // hold one.
  return Failure("this build cannot read Tiled maps (it was made without pugixml and nlohmann-json): " +
                 Quoted(command.MapPaths.front()) + " not imported");
#endif
}

// `--import MAP ROM OUT`: the map options go with no other run.
TResult<TCommand> ImportCommand(const TOptions& options, const std::vector<std::string>& operands) {
  // --grid and --scale need no test here: SheetChoiceOf, called earlier, refuses them unless
  // --blocks or --tiles is given, and those two are tested.
  if (options.All || options.List || options.Levels || options.Tiled || options.Html || options.Tiles ||
      options.Blocks || options.OutputDir || options.Priority || options.Indexed || options.Zlib) {
    return Failure("option '--import' writes a ROM image and goes with no option that draws: "
                   "zarquex --import MAP ROM OUT",
                   TFailureKind::Option);
  }
  // Two and not three, because MAP is the value of --import itself and ROM and OUT are the
  // operands.
  if (operands.size() != 2) {
    return Failure("--import takes two arguments, the ROM image and the new one: zarquex --import MAP ROM OUT",
                   TFailureKind::Option);
  }
  if (const TResult<void> rom = CheckOptionRom(operands[0]); !rom) return rom.Failure();
  return TCommand(TImportCommand{options.Imports, operands[0], operands[1]});
}

TResult<void> Run(const TAllLevelsCommand& command) { return RunDrawing(command.Plan, command.OutputDir); }

}  // namespace

TResult<TCommand> ReadCommand(const std::vector<std::string>& args, std::string_view programName) {
  const TResult<TCommandLine> line = ParseOptions(args);
  if (!line) return line.Failure();
  const TOptions& options = line->Options;
  // Checked ahead of --help, so "--help --priority mid" fails, while the sheet options are checked
  // after it, so "--help --grid" still prints the help.
  const TResult<std::optional<TPriority>> priority = PriorityOf(options);
  if (!priority) return priority.Failure();
  if (options.Help) return TCommand(THelpCommand{std::string(programName)});
  if (options.Version) return TCommand(TVersionCommand{});
  const TResult<TSheetChoice> sheets = SheetChoiceOf(options);
  if (!sheets) return sheets.Failure();
  // Comes before --list and --all so that either of them beside --import gets ImportCommand's
  // refusal.
  if (!options.Imports.empty()) return ImportCommand(options, line->Operands);
  if (options.List) {
    if (options.All) return Failure("options '--list' and '--all' do not go together", TFailureKind::Option);
    // SheetChoiceOf has already run, so "--list --grid" fails there for want of --blocks; "--list
    // --blocks --grid" gets this far and names --blocks.
    if (const auto unused = OptionUnusedByList(options)) {
      return Failure("option " + Quoted(*unused) + " has no use with --list: zarquex --list ROM", TFailureKind::Option);
    }
    if (line->Operands.size() != 1) {
      return Failure("--list takes one argument, the ROM image: zarquex --list ROM", TFailureKind::Option);
    }
    if (const TResult<void> rom = CheckOptionRom(line->Operands[0]); !rom) return rom.Failure();
    return TCommand(TListCommand{line->Operands[0]});
  }
  if (options.All) return AllLevelsCommand(options, *priority, *sheets, line->Operands);
  // Only the three-argument form is left at this point, and it takes its level from the operands.
  if (options.Levels) {
    return Failure("option '--levels' chooses the levels of --all: it needs --all", TFailureKind::Option);
  }

  TResult<TMapArguments> map = CheckArguments(line->Operands);
  // Passed on with its own kind, unlike the ROM failures of the other forms, so that main can tell
  // a usage failure from an option failure.
  if (!map) return map.Failure();
  map->Priority = *priority;
  return TCommand(TMapCommand{
      SingleMapPlan(*map, *sheets, options.Tiled, options.Html, PictureOf(options), options.Quiet), options.OutputDir});
}

TResult<void> RunCommand(const TCommand& command) {
  // Overload resolution picks the Run for the type held. A new alternative of TCommand needs its
  // own overload above, or this does not compile.
  return std::visit([](const auto& chosen) { return Run(chosen); }, command);
}

}  // namespace zarquex
