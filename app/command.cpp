#include "app/command.h"

#include <algorithm>
#include <utility>

#include "app/console_text.h"
#include "app/failure_cause.h"
#include "app/installed.h"
#include "app/level_list.h"
#include "app/options.h"
#include "app/output_place.h"
#include "page/html_page.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
#include "tiled/tiled_map.h"
#if ZARQUEX_HAVE_IMPORT
#include "levelimport/level_import.h"
#endif

namespace zarquex {

namespace {

// The demo ROM an installed copy brings along, else the one a build makes
// beside the program; "" when neither is there.
std::string DemoRom(const std::string& programDirectory) {
  std::string installed = InstalledDataFile(programDirectory, "zarquex/demo.rom");
  if (!installed.empty() || programDirectory.empty()) return installed;
  const std::string built = programDirectory + "demo.rom";
  const TResult<TFileKind> kind = FileKindOf(built);
  // From the current directory as the user would type it ("build/demo.rom").
  return kind && *kind == TFileKind::Regular ? ShownDirectory(programDirectory, CurrentDirectory()) + "demo.rom"
                                             : std::string();
}

// How each picture of the run is made: the same for one map and for the
// whole game.
TMapJob JobOf(const TOptions& options) {
  TMapJob job;
  job.Format = options.Indexed ? TMapFormat::Indexed : TMapFormat::Rgba16;
  job.Progress = options.Quiet ? TProgressText::Hidden : TProgressText::Shown;
  job.Engine = options.Zlib ? TDeflateEngine::Zlib : TDeflateEngine::TileMap;
  return job;
}

TResult<std::optional<TPriority>> PriorityOf(const TOptions& options) {
  if (!options.Priority) return std::optional<TPriority>();
  if (*options.Priority == "low") return std::optional<TPriority>(TPriority::Low);
  if (*options.Priority == "high") return std::optional<TPriority>(TPriority::High);
  return Failure("option '--priority' takes low or high, not " + Quoted(*options.Priority));
}

// The sheets the options ask for (--tiles, --blocks, --grid, --scale); a
// failure when --scale is not a scale or --grid or --scale come without a
// sheet to apply to.
TResult<TSheetChoice> SheetChoiceOf(const TOptions& options) {
  TSheetChoice choice;
  choice.Tiles = options.Tiles;
  choice.Blocks = options.Blocks;
  choice.View.Grid = options.Grid;
  if (options.Grid && !options.Blocks) return Failure("option '--grid' marks the block sheets: it needs --blocks");
  if (options.Scale) {
    const TResult<int> scale = ParseSheetScale(*options.Scale);
    if (!scale) return Failure(scale.Cause());
    if (!choice.Any()) return Failure("option '--scale' sizes the sheets: it needs --tiles or --blocks");
    choice.View.Scale = *scale;
  }
  return choice;
}

// The first option given that --list has no use for, by its long name;
// none when there is none.
std::optional<std::string_view> OptionUnusedByList(const TOptions& o) {
  const std::pair<bool, std::string_view> given[] = {
      {o.OutputDir.has_value(), "--output-dir"}, {o.Indexed, "--indexed"}, {o.Zlib, "--zlib"},
      {o.Priority.has_value(), "--priority"},    {o.Quiet, "--quiet"},     {o.Levels.has_value(), "--levels"},
      {o.Tiles, "--tiles"},                      {o.Blocks, "--blocks"},   {o.Grid, "--grid"},
      {o.Scale.has_value(), "--scale"},          {o.Html, "--html"},       {o.Tiled, "--tiled"}};
  for (const auto& [set, name] : given)
    if (set) return name;
  return std::nullopt;
}

TResult<TCommand> AllLevelsCommand(const TOptions& options, std::optional<TPriority> priority,
                                   const TSheetChoice& sheets, const std::vector<std::string>& operands) {
  if (operands.size() != 1) return Failure("--all takes one argument, the ROM image: zarquex --all ROM");
  if (const TResult<void> rom = CheckRomPath(operands[0]); !rom) return Failure(rom.Cause());
  TAllLevelsCommand all;
  all.Run.RomPath = operands[0];
  all.Run.Levels = GameLevels();
  if (options.Levels) {
    TResult<std::vector<std::uint8_t>> levels = ParseLevelList(*options.Levels);
    if (!levels) return Failure(levels.Cause());
    all.Run.Levels = std::move(*levels);
  }
  all.Run.Job = JobOf(options);
  all.Run.Priority = priority;
  all.Run.Sheets = sheets;
  all.Run.Tiled = options.Tiled;
  all.Run.Html = options.Html;
  all.Run.Quiet = options.Quiet;
  all.OutputDir = options.OutputDir;
  return TCommand(std::move(all));
}

// For a single map run: reads the level and writes the chosen sheets, each
// tried whatever became of the others. A failure to read the level is the
// cause; a sheet that is not saved says so in one line on standard error as
// it fails, and the run then ends in FailuresSaid().
TResult<void> WriteLevelSheets(const TMapArguments& map, const TSheetChoice& choice, const TOutputPlace& place,
                               const TMapJob& job) {
  const TResult<TLevelData> loaded = ReadLevel(map.RomPath, map.Level);
  if (!loaded) return Failure(loaded.Cause());
  bool allSaved = true;
  for (const TSheetKind kind : SheetKinds(choice)) {
    // Each sheet's work begins here, so that one that fails leaves the
    // others to be tried.
    const TResult<TSavedPicture> saved = Caught(
        [&] { return SaveLevelSheet(*loaded, map.Level, kind, choice, place, job.Picture()); },
        [&](std::string_view cause) { return CannotWrite(place.Directory + SheetFileName(map.Level, kind), cause); });
    if (!saved) {
      ReportError(saved.Cause());
      allSaved = false;
    } else if (!saved->Note.empty()) {
      ReportError(saved->Note);
    }
  }
  if (!allSaved) return FailuresSaid();
  return {};
}

// For a single map run: reads the level and saves its Tiled map.
TResult<void> WriteLevelTiledMap(const TMapArguments& map, const TOutputPlace& place, const TMapJob& job) {
  const TResult<TLevelData> loaded = ReadLevel(map.RomPath, map.Level);
  if (!loaded) return Failure(loaded.Cause());
  // The map's work begins here.
  const TResult<TSavedTiledMap> saved =
      Caught([&] { return SaveTiledMap(*loaded, map.Level, map.RomPath, place, job.Picture()); },
             [&](std::string_view cause) { return CannotWrite(place.Directory + TiledMapFileName(map.Level), cause); });
  if (!saved) return Failure(saved.Cause());
  ReportSavedNotes(saved->Tileset);
  ReportSavedNotes(saved->Map);
  return {};
}

// For a single map run: reads the level and writes its data script, then
// the page.
TResult<void> WriteSingleLevelPage(const std::string& romPath, std::uint8_t level, const TOutputPlace& place) {
  const TResult<TLevelData> loaded = ReadLevel(romPath, level);
  if (!loaded) return Failure(loaded.Cause());
  // Each file's note said once it is saved; the page is not written
  // without the level's script.
  auto noted = [](const TResult<TSavedPicture>& saved) -> TResult<void> {
    if (!saved) return Failure(saved.Cause());
    ReportSavedNotes(*saved);
    return {};
  };
  if (TResult<void> script = noted(SaveLevelScript(level, *loaded, place)); !script) return script;
  return noted(SavePage({level}, place));
}

TResult<void> Run(const THelpCommand& help) {
  PrintHelp(help.ProgramName, DemoRom(ProgramDirectory()));
  return {};
}

TResult<void> Run(const TVersionCommand&) {
  PrintVersion();
  return {};
}

TResult<void> Run(const TMapCommand& command) {
  const TResult<TOutputPlace> place = ChooseOutputPlace(command.OutputDir);
  if (!place) return Failure(place.Cause());
  if (TResult<void> saved = ExtractMap(command.Map, *place, command.Job); !saved) return saved;
  // Once the map is saved, the sheets, the Tiled map and the page are each
  // tried whatever became of the others.
  bool allSaved = true;
  auto said = [&](const TResult<void>& result) {
    if (result) return;
    if (!result.Cause().empty()) ReportError(result.Cause());
    allSaved = false;
  };
  if (command.Sheets.Any()) said(WriteLevelSheets(command.Map, command.Sheets, *place, command.Job));
  if (command.Tiled) said(WriteLevelTiledMap(command.Map, *place, command.Job));
  if (command.Html) said(WriteSingleLevelPage(command.Map.RomPath, command.Map.Level, *place));
  if (!allSaved) return FailuresSaid();
  return {};
}

TResult<void> Run(const TListCommand& command) { return PrintLevelList(command.RomPath); }

TResult<void> Run(const TImportCommand& command) {
#if ZARQUEX_HAVE_IMPORT
  const TResult<TImportReport> report = ImportLevels({command.MapPaths, command.RomPath, command.OutPath});
  if (!report) return Failure(report.Cause());
  const TMapFindings& findings = report->Findings;
  for (const std::string& note : findings.Notes()) ReportError(note);
  for (const std::string& warning : findings.Warnings()) ReportError("warning: " + warning);
  if (findings.WarningCount() > findings.Warnings().size()) {
    ReportError("and " + std::to_string(findings.WarningCount() - findings.Warnings().size()) + " more warnings");
  }
  if (findings.RefusalCount() != 0) {
    const std::size_t shown = std::min(findings.Refusals().size(), kRefusalsShown);
    for (std::size_t k = 0; k < shown; ++k) ReportError(findings.Refusals()[k]);
    const std::size_t count = findings.RefusalCount();
    ReportError(std::to_string(count) + (count == 1 ? " refusal" : " refusals") + " in all: " +
                Quoted(command.OutPath) + " not written");
    return FailuresSaid();
  }
  for (const std::string& note : report->SaveNotes) ReportError(note);
  for (const TLevelChange& change : report->Levels) ConsoleWriteNativeLine(ChangeLine(change));
  return {};
#else
  return Failure("this build cannot read Tiled maps (it was made without pugixml and nlohmann-json): " +
                 Quoted(command.MapPaths.front()) + " not imported");
#endif
}

// `--import MAP ROM OUT`: the map options go with no other run.
TResult<TCommand> ImportCommand(const TOptions& options, const std::vector<std::string>& operands) {
  if (options.All || options.List || options.Levels || options.Tiled || options.Html || options.Tiles ||
      options.Blocks || options.OutputDir || options.Priority || options.Indexed || options.Zlib) {
    return Failure("option '--import' writes a ROM image and goes with no option that draws: "
                   "zarquex --import MAP ROM OUT");
  }
  if (operands.size() != 2) return Failure("--import takes two arguments, the ROM image and the new one: "
                                           "zarquex --import MAP ROM OUT");
  if (const TResult<void> rom = CheckRomPath(operands[0]); !rom) return Failure(rom.Cause());
  return TCommand(TImportCommand{options.Imports, operands[0], operands[1]});
}

TResult<void> Run(const TAllLevelsCommand& command) {
  TResult<TOutputPlace> place = ChooseOutputPlace(command.OutputDir);
  if (!place) return Failure(place.Cause());
  TAllLevelsRun run = command.Run;
  run.Place = std::move(*place);
  return DrawAllLevels(run);
}

}  // namespace

TResult<TCommand> ReadCommand(const std::vector<std::string>& args, std::string_view programName) {
  const TResult<TCommandLine> line = ParseOptions(args);
  if (!line) return Failure(line.Cause());
  const TOptions& options = line->Options;
  const TResult<std::optional<TPriority>> priority = PriorityOf(options);
  if (!priority) return Failure(priority.Cause());
  if (options.Help) return TCommand(THelpCommand{std::string(programName)});
  if (options.Version) return TCommand(TVersionCommand{});
  const TResult<TSheetChoice> sheets = SheetChoiceOf(options);
  if (!sheets) return Failure(sheets.Cause());
  if (!options.Imports.empty()) return ImportCommand(options, line->Operands);
  if (options.List) {
    if (options.All) return Failure("options '--list' and '--all' do not go together");
    if (const auto unused = OptionUnusedByList(options)) {
      return Failure("option " + Quoted(*unused) + " has no use with --list: zarquex --list ROM");
    }
    if (line->Operands.size() != 1) return Failure("--list takes one argument, the ROM image: zarquex --list ROM");
    if (const TResult<void> rom = CheckRomPath(line->Operands[0]); !rom) return Failure(rom.Cause());
    return TCommand(TListCommand{line->Operands[0]});
  }
  if (options.All) return AllLevelsCommand(options, *priority, *sheets, line->Operands);
  if (options.Levels) return Failure("option '--levels' chooses the levels of --all: it needs --all");

  TResult<TMapArguments> map = CheckArguments(line->Operands);
  if (!map) return Failure(map.Cause());
  map->Priority = *priority;
  return TCommand(TMapCommand{std::move(*map), *sheets, options.Tiled, options.Html, JobOf(options), options.OutputDir});
}

TResult<void> RunCommand(const TCommand& command) {
  return std::visit([](const auto& chosen) { return Run(chosen); }, command);
}

}  // namespace zarquex
