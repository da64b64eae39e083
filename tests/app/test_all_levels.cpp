// The whole game in one run (--all), run as a user runs it on synthetic
// ROM images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/output_place.h"
#include "app/run_plan.h"
#include "app/runner.h"
#include "game_fixture.h"
#include "mappicture/map_save.h"
#include "platform/byteorder.h"
#include "platform/types.h"
#include "run_program.h"
#include "sheets/sheet_files.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testing::Rgba8;
using testing::TLevel;
using testsupport::DecodePngFile;
using testsupport::NamesIn;
using testsupport::ReadFileBytes;
using testsupport::TDecodedPng;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AllLevels : public testing::TGameRun {};

std::vector<std::string> MapNames(std::initializer_list<int> levels) {
  std::vector<std::string> names;
  for (const int level : levels)
    for (const char* plane : {"A", "AB", "B"}) names.push_back("Level_0" + std::to_string(level) + "_Plane" + plane + ".png");
  return names;
}

TEST_F(AllLevels, WritesTheGameEachPictureAsItsSingleRunWritesIt) {
  const std::string rom = WriteGame({1, 2, 3, 4, 5, 6, 7, 8});
  Dir("all");
  const auto r = Run({"--all", "-o", "all", rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  const std::vector<std::string> names = MapNames({1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_EQ(NamesIn(Dir("all")), names);
  // One line per picture, in the order they were saved, each named by the
  // path the user would type.
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> wantLines;
  for (const std::string& name : names) wantLines.push_back("all/" + name);
  EXPECT_EQ(lines, wantLines) << r.Out;
  EXPECT_EQ(r.Out.find('\r'), std::string::npos) << "the lines end in LF alone, to pipe into the system's tools";

  for (int level = 1; level <= 8; ++level) {
    for (const char* plane : {"A", "B", "AB"}) {
      const auto one = Run({"-o", Dir("one").string(), rom, std::to_string(level), plane});
      ASSERT_EQ(one.Status, 0) << one.Err;
      const std::string name = "Level_0" + std::to_string(level) + "_Plane" + plane + ".png";
      EXPECT_EQ(ReadFileBytes((Dir("all") / name).string()), ReadFileBytes((Dir("one") / name).string())) << name;
    }
  }
}

TEST_F(AllLevels, PalettePicturesAndSheetsOfChosenLevelsAreThoseOfSingleRuns) {
  const std::string rom = WriteGame({2, 5});
  const auto r = Run({"--indexed", "--tiles", "--blocks", "--grid", "--levels", "5,2", "--all", "-o",
                      Dir("all").string(), rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> names = MapNames({2, 5});
  for (const char* level : {"02", "05"})
    for (const char* sheet : {"BlocksA", "BlocksB", "Tiles"}) names.push_back(std::string("Level_") + level + "_" + sheet + ".png");
  std::sort(names.begin(), names.end());
  ASSERT_EQ(NamesIn(Dir("all")), names);
  EXPECT_EQ(Lines(r.Out).size(), names.size()) << r.Out;
  for (const char* level : {"2", "5"}) {
    for (const char* plane : {"A", "B", "AB"}) {
      ASSERT_EQ(Run({"--indexed", "--tiles", "--blocks", "--grid", "-o", Dir("one").string(), rom, level, plane}).Status, 0);
    }
  }
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFileBytes((Dir("all") / name).string()), ReadFileBytes((Dir("one") / name).string())) << name;
  }
}

// Without --levels, the levels --list finds, whichever they are, in its
// order: level 0 (where the game keeps its last level) and one past the
// eight planets, and the levels whose layout records are their pattern
// records (1 for 9, 248 for 0), blank but listed. A file with none is
// refused as --list refuses it.
TEST_F(AllLevels, EveryLevelTheListFindsIsDrawn) {
  const std::string rom = WriteGame({9, 0});
  const std::vector<int> levels = {0, 1, 9, 248};
  std::string listed;
  std::vector<std::string> names;
  for (const int level : levels) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", level);
    listed += std::string("level ") + std::to_string(level) + ":";
    for (const char* plane : {"A", "AB", "B"}) names.push_back(std::string("Level_") + number + "_Plane" + plane + ".png");
  }
  std::sort(names.begin(), names.end());
  std::string levelsOfList;
  for (const std::string& line : Lines(Run({"--list", rom}).Out)) levelsOfList += line.substr(0, line.find(':') + 1);
  EXPECT_EQ(levelsOfList, listed);

  auto r = Run({"-q", "--all", "-o", Dir("out").string(), rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(NamesIn(Dir("out")), names);

  const std::string none = (sandbox_.Work() / "none.bin").string();
  ASSERT_TRUE(testsupport::WriteFileContents(none, std::vector<std::uint8_t>(0x30000, 0)));
  r = Run({"-q", "--all", "-o", Dir("none").string(), none});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Err, "zarquex: '" + none + "' does not look like a ROM image of Vektorion: no level's directory " +
                       "records hold a map that fits in it\n");
  EXPECT_TRUE(NamesIn(Dir("none")).empty());
}

TEST_F(AllLevels, ALevelThatCannotBeReadFailsAlone) {
  // The ROM ends inside the directory record of level 7's layout; level 1's
  // records are there (all zero: an empty level).
  const std::string rom = (sandbox_.Work() / "cut.bin").string();
  ASSERT_TRUE(testsupport::WriteFileContents(rom, std::vector<std::uint8_t>(0x20108 + 5, 0)));
  const auto r = Run({"-q", "--all", "--levels", "7,1", "-o", Dir("out").string(), rom});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");  // quiet
  EXPECT_EQ(NamesIn(Dir("out")), MapNames({1}));
  std::vector<std::string> failures;
  for (const std::string& line : Lines(r.Err))
    if (line.find("cannot") != std::string::npos) failures.push_back(line);
  ASSERT_EQ(failures.size(), 1u) << r.Err;
  EXPECT_NE(failures[0].find("level 7"), std::string::npos) << failures[0];
  EXPECT_NE(failures[0].find("cut.bin"), std::string::npos) << failures[0];
  // Level 1 is empty: said once for its three pictures, naming it.
  const std::vector<std::string> errors = Lines(r.Err);
  EXPECT_EQ(errors.size(), 2u) << r.Err;
  EXPECT_EQ(std::count(errors.begin(), errors.end(),
                       "zarquex: level 1 has no map data in '" + rom +
                           "' (directory records 8 and 16 are empty); its pictures are blank"),
            1)
      << r.Err;
}

// A level whose planes leave every map blank (its patterns use index 0
// alone, black on every line) is named once for the run, not once a plane.
TEST_F(AllLevels, ALevelWithNothingToDrawIsNamedOnce) {
  TLevel blank(3);
  std::fill(blank.Patterns.begin(), blank.Patterns.end(), std::uint8_t{0});
  for (std::size_t line = 0; line < 4; ++line) blank.Palette[16 * line] = 0;
  TRomBuilder builder;
  builder.SetLevel(3, blank.Layout, blank.Patterns, blank.Palette);
  const TLevel drawn(4);
  builder.SetLevel(4, drawn.Layout, drawn.Patterns, drawn.Palette);
  const std::string rom = (sandbox_.Work() / "blank.bin").string();
  ASSERT_TRUE(testsupport::WriteFileContents(rom, builder.Build()));

  const auto r = Run({"--all", "--levels", "3,4", "-o", Dir("out").string(), rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(NamesIn(Dir("out")), MapNames({3, 4}));
  EXPECT_EQ(Lines(r.Err),
            std::vector<std::string>{"zarquex: level 3 of '" + rom +
                                     "' has nothing to draw on planes A and B; their pictures are blank"});
}

// A path of -o with a line feed and a terminal's escape sequence: each
// stdout line names one picture, quoted and escaped as standard error
// quotes it, and no control byte reaches the terminal.
TEST_F(AllLevels, LinesOfAPathWithControlCharactersAreQuotedAndEscaped) {
  const std::string rom = WriteGame({3});
  const std::string hostile = "o\nx\x1b[31mRED";
  Dir(hostile);
  const auto r = Run({"--all", "--levels", "3", "-o", hostile, rom});
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"'o\\nx\\x1b[31mRED/Level_03_PlaneA.png'",
                                             "'o\\nx\\x1b[31mRED/Level_03_PlaneAB.png'",
                                             "'o\\nx\\x1b[31mRED/Level_03_PlaneB.png'"}))
      << r.Out;
  EXPECT_EQ(std::count_if(r.Out.begin(), r.Out.end(), [](char c) { return c >= 0 && c < 32 && c != '\n'; }), 0);
  EXPECT_EQ(NamesIn(sandbox_.Work() / hostile), MapNames({3}));
}

// Without -o the lines name the pictures beside the program by the path
// from the current directory.
TEST_F(AllLevels, LinesNameThePicturesBesideTheProgramFromTheCurrentDirectory) {
  const std::string rom = WriteGame({3});
  const auto r = testing::RunProgram((sandbox_.Bin() / "zarquex").string(), {"--all", "--levels", "3", rom},
                                     sandbox_.Bin().parent_path().string());
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"bin/Level_03_PlaneA.png", "bin/Level_03_PlaneAB.png",
                                             "bin/Level_03_PlaneB.png"}))
      << r.Out;
}

TEST_F(AllLevels, ArgumentsThatDoNotFit) {
  const std::string rom = WriteGame({7});
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"--all"}, "one argument"},
      {{"--all", rom, "7", "A"}, "one argument"},
      {{"--all", "missing.bin"}, "missing.bin"},
      {{"--all", "--levels", "3-1", rom}, "'3-1'"},
      {{"--all", "--levels=256", rom}, "'256'"},
      {{"--levels", "7", rom, "7", "A"}, "needs --all"},
      {{"--grid", rom, "7", "A"}, "needs --blocks"},
      {{"--tiles", "--grid", rom, "7", "A"}, "needs --blocks"},
      {{"--tiles", "--scale", "9", rom, "7", "A"}, "'9'"},
      {{"--blocks", "--scale=0", rom, "7", "A"}, "'0'"},
      {{"--scale", "2", rom, "7", "A"}, "needs --tiles or --blocks"},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.args);
    EXPECT_EQ(r.Status, 2) << c.args[0] << ' ' << r.Err;
    // The usage text shows only the three-argument form: an option's
    // error is the one line, with the pointer to the help.
    EXPECT_EQ(r.Out, "") << c.args[0];
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("; try 'zarquex --help'"), std::string::npos) << r.Err;
  }
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
}

// Every kind of picture is deflated in the same fixed blocks whatever the
// number of threads: the 16-bit sheets, two blocks and more at scale 2,
// are where a thread count once showed in the bytes.
TEST_F(AllLevels, EveryKindOfPictureHasTheSameBytesOnAnyNumberOfThreads) {
  const std::string rom = WriteGame({7});
  const TResult<TLevelData> level = ReadLevel(rom, 7);
  ASSERT_TRUE(level) << level.Cause();
  struct Kind {
    std::string name;
    std::function<TResult<TSavedPicture>(const TOutputPlace&, TPictureJob)> save;
  };
  std::vector<Kind> kinds;
  for (const TMapFormat format : {TMapFormat::Rgba16, TMapFormat::Indexed}) {
    const bool indexed = format == TMapFormat::Indexed;
    for (const auto& [plane, priority] : {std::pair<const char*, std::optional<TPriority>>{"A", std::nullopt},
                                          {"AB", std::nullopt}, {"B", TPriority::Low}}) {
      const TMapArguments map{rom, 7, ChoosePlane(plane), priority};
      kinds.push_back({MapFileName(map) + (indexed ? " indexed" : ""), [&, map, format](auto& place, auto job) {
                         job.Format = format;
                         TResult<TSavedMap> saved =
                             SaveLevelMap(*level, map.Plane.Planes, map.Priority, MapFileName(map), place, job);
                         if (!saved) return TResult<TSavedPicture>(saved.Failure());
                         return TResult<TSavedPicture>(saved->Saved);
                       }});
    }
    for (const int scale : {1, 2}) {
      for (const TSheetKind sheet : {TSheetKind::Tiles, TSheetKind::BlocksA, TSheetKind::BlocksB}) {
        TSheetChoice choice{true, true, TSheetView{scale, sheet != TSheetKind::Tiles}};
        kinds.push_back({SheetFileName(7, sheet) + " x" + std::to_string(scale) + (indexed ? " indexed" : ""),
                         [&, sheet, choice, format](auto& place, auto job) {
                           job.Format = format;
                           return SaveLevelSheet(*level, 7, sheet, choice, place, job);
                         }});
      }
    }
  }
  for (const Kind& kind : kinds) {
    std::optional<std::vector<std::uint8_t>> first;
    for (const unsigned threads : {1u, 2u, 5u}) {
      const fs::path dir = Dir("threads" + std::to_string(threads));
      TPictureJob job;
      job.CompressionThreads = threads;
      const TResult<TSavedPicture> saved = kind.save(TOutputPlace{dir.string() + "/"}, job);
      ASSERT_TRUE(saved) << kind.name << ": " << saved.Cause();
      ASSERT_EQ(NamesIn(dir).size(), 1u) << kind.name;
      const std::vector<std::uint8_t> bytes = ReadFileBytes((dir / NamesIn(dir)[0]).string());
      fs::remove_all(dir);
      if (!first) {
        first = bytes;
      } else {
        EXPECT_EQ(bytes, *first) << kind.name << " on " << threads << " threads";
      }
    }
  }
}

// The same through the program: any number of pictures drawn at once gives
// each picture and sheet the bytes of its single run.
TEST_F(AllLevels, AnyNumberOfWorkersWritesTheBytesOfSingleRuns) {
  const std::string rom = WriteGame({2, 5});
  for (const char* level : {"2", "5"}) {
    for (const char* plane : {"A", "B", "AB"}) {
      const auto one = Run({"-q", "--tiles", "--blocks", "--scale", "2", "-o", Dir("one").string(), rom, level, plane});
      ASSERT_EQ(one.Status, 0) << one.Err;
    }
  }
  const std::vector<std::string> names = NamesIn(Dir("one"));
  ASSERT_EQ(names.size(), 12u);
  for (const char* workers : {"1", "3", "8"}) {
    const fs::path out = Dir(std::string("all") + workers);
    const auto r = testing::RunProgram(ZARQUEX_PROBE,
                                       {workers, "none", "-q", "--tiles", "--blocks", "--scale", "2", "--levels", "5,2",
                                        "--all", "-o", out.string(), rom},
                                       sandbox_.Work().string());
    ASSERT_EQ(r.Status, 0) << workers << ": " << r.Err;
    ASSERT_EQ(NamesIn(out), names) << workers;
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFileBytes((out / name).string()), ReadFileBytes((Dir("one") / name).string()))
          << name << " with " << workers << " workers";
    }
  }
}

// What a terminal shows, through a pseudo-terminal: standard output and
// error both go to it, as in a user's window.
testing::TRunResult RunOnTerminal(const std::string& program, const std::vector<std::string>& args) {
  testing::TRunResult result;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return result;
  const std::string slave = ::ptsname(master);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int fd = ::open(slave.c_str(), O_RDWR);
    if (fd < 0) ::_exit(126);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(master);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the program's side is closed
    result.Out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Eight workers that fail (every second save) and warn (the empty levels)
// at once: every line whole, on a pipe and on a terminal.
TEST_F(AllLevels, LinesOfManyWorkersStayWhole) {
  const std::string rom = WriteGame({1, 2, 3, 4});
  const std::regex message(
      "zarquex: (cannot write '[^']*/Level_\\d\\d_\\w+\\.png': rename failed: injected failure"
      "|level \\d+ has no map data in '[^']*game\\.bin' \\(directory records \\d+ and \\d+ are empty\\); "
      "(its pictures are blank|the picture is (blank|one plain colour)))");
  const std::regex picture("([^']*/)?Level_\\d\\d_\\w+\\.png");
  const std::regex bar("\\[[#.]{30}\\] \\d+/\\d+ \\d+:\\d\\d");
  const std::vector<std::string> args = {"8", "half", "--tiles", "--levels", "1-6", "--all", "-o", Dir("out").string(),
                                         rom};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto piped = testing::RunProgram(ZARQUEX_PROBE, args, sandbox_.Work().string());
    EXPECT_EQ(piped.Status, 1);
    std::size_t failed = 0, saved = 0;
    for (const std::string& line : Lines(piped.Err)) {
      EXPECT_TRUE(std::regex_match(line, message)) << "'" << line << "'";
      if (line.find("injected") != std::string::npos) ++failed;
    }
    for (const std::string& line : Lines(piped.Out)) {
      EXPECT_TRUE(std::regex_match(line, picture)) << "'" << line << "'";
      ++saved;
    }
    EXPECT_EQ(failed + saved, 24u) << piped.Err;
    EXPECT_GE(failed, 11u);
    for (const fs::path& file : fs::directory_iterator(Dir("out"))) fs::remove(file);

    // On a terminal the bar is cleared before each line and drawn again
    // after it: split there, each piece is a bar, a picture or a message.
    const auto shown = RunOnTerminal(ZARQUEX_PROBE, args);
    EXPECT_EQ(shown.Status, 1);
    std::string text = shown.Out;
    std::size_t lines = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      std::string piece = text.substr(at, end - at);
      at = end + 1;
      if (piece.rfind("\x1b[K", 0) == 0) piece.erase(0, 3);
      if (piece.empty()) continue;
      ++lines;
      EXPECT_TRUE(std::regex_match(piece, bar) || std::regex_match(piece, picture) ||
                  std::regex_match(piece, message))
          << "'" << piece << "'";
    }
    EXPECT_GE(lines, 24u) << text;
    for (const fs::path& file : fs::directory_iterator(Dir("out"))) fs::remove(file);
  }
}

// A picture that ran out of memory beside the others is drawn again alone
// once they are done; one that fails then too says so once.
TEST_F(AllLevels, APictureThatRanOutOfMemoryIsDrawnAgainAlone) {
  const std::string rom = WriteGame({2, 5});
  const auto one = Run({"-q", "-o", Dir("one").string(), rom, "5", "AB"});
  ASSERT_EQ(one.Status, 0) << one.Err;
  const auto r = testing::RunProgram(ZARQUEX_PROBE, {"4", "memory", "-q", "--levels", "2,5", "--all", "-o",
                                                     Dir("all").string(), rom},
                                     sandbox_.Work().string());
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Err, "");
  EXPECT_EQ(NamesIn(Dir("all")), MapNames({2, 5}));
  EXPECT_EQ(ReadFileBytes((Dir("all") / "Level_05_PlaneAB.png").string()),
            ReadFileBytes((Dir("one") / "Level_05_PlaneAB.png").string()));

  const auto never = testing::RunProgram(ZARQUEX_PROBE, {"4", "nomemory", "-q", "--levels", "2,5", "--all", "-o",
                                                         Dir("none").string(), rom},
                                         sandbox_.Work().string());
  EXPECT_EQ(never.Status, 1);
  const std::vector<std::string> lines = Lines(never.Err);
  EXPECT_EQ(lines.size(), 6u) << never.Err;
  for (const std::string& line : lines) EXPECT_NE(line.find(": out of memory"), std::string::npos) << line;
  EXPECT_EQ(NamesIn(Dir("none")), std::vector<std::string>{});
}

// A file system that saves files but cannot sync them fails nothing; it is
// said once in the run, not once per picture.
TEST_F(AllLevels, AFileSystemThatCannotSyncIsNotedOnce) {
  const std::string rom = WriteGame({2, 5});
  const auto r = testing::RunProgram(ZARQUEX_PROBE, {"3", "nosync", "-q", "--levels", "2,5", "--all", "-o",
                                                     Dir("all").string(), rom},
                                     sandbox_.Work().string());
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(NamesIn(Dir("all")), MapNames({2, 5}));
  ASSERT_EQ(Lines(r.Err).size(), 1u) << r.Err;
  EXPECT_NE(r.Err.find("cannot sync '"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("Invalid argument"), std::string::npos) << r.Err;
}

// An output folder whose path is a few characters short of the system's
// limit: the temporary name never makes a path longer than the picture's,
// so every run works, over an older picture too, and either way of saving.
TEST_F(AllLevels, AnOutputPathNearTheLimitWorksEveryRun) {
  const std::string rom = WriteGame({7});
  fs::path deep = sandbox_.Work();
  while (deep.string().size() < 4070 - 201) deep /= std::string(200, 'd');
  deep /= std::string(4070 - deep.string().size() - 1, 'e');
  ASSERT_EQ(deep.string().size(), 4070u);
  fs::create_directories(deep);
  for (int run = 0; run < 3; ++run) {
    const auto r = Run({"-q", "--tiles", "-o", deep.string(), rom, "7", "AB"});
    EXPECT_EQ(r.Status, 0) << run << ": " << r.Err;
    const auto named = testing::RunProgram(ZARQUEX_PROBE, {"2", "named", "-q", "--levels", "7", "--all", "-o",
                                                           deep.string(), rom},
                                           sandbox_.Work().string());
    EXPECT_EQ(named.Status, 0) << run << ": " << named.Err;
  }
  EXPECT_EQ(NamesIn(deep), (std::vector<std::string>{"Level_07_PlaneA.png", "Level_07_PlaneAB.png",
                                                     "Level_07_PlaneB.png", "Level_07_Tiles.png"}));
}

// A file-size limit is a failure of the picture that crosses it, not the
// end of the run: one line each, nothing left, the others saved.
TEST_F(AllLevels, AFileSizeLimitFailsOnlyThePicturesThatCrossIt) {
  ASSERT_EQ(::access("/usr/bin/prlimit", X_OK), 0) << "prlimit is missing: install the Debian package util-linux";
  const std::string rom = WriteGame({2, 5});
  ASSERT_EQ(Run({"-q", "--tiles", "--levels", "2,5", "--all", "-o", Dir("free").string(), rom}).Status, 0);
  std::vector<std::uint64_t> sizes;
  for (const std::string& name : NamesIn(Dir("free"))) sizes.push_back(fs::file_size(Dir("free") / name));
  std::sort(sizes.begin(), sizes.end());
  ASSERT_LT(sizes.front(), sizes.back());
  const std::uint64_t limit = sizes[sizes.size() / 2];  // about half of the pictures cross it
  const auto r = testing::RunProgram("/usr/bin/prlimit",
                                     {"--fsize=" + std::to_string(limit), (sandbox_.Bin() / "zarquex").string(), "-q", "--tiles", "--levels", "2,5",
                                      "--all", "-o", Dir("limited").string(), rom},
                                     sandbox_.Work().string());
  EXPECT_EQ(r.Status, 1) << r.Err;
  std::size_t tooLarge = 0;
  for (const std::string& line : Lines(r.Err)) {
    EXPECT_NE(line.find("File too large"), std::string::npos) << line;
    ++tooLarge;
  }
  std::size_t fit = 0;
  for (const std::string& name : NamesIn(Dir("free"))) {
    const bool fits = fs::file_size(Dir("free") / name) <= limit;
    fit += fits ? 1 : 0;
    EXPECT_EQ(fs::exists(Dir("limited") / name), fits) << name;
    if (fits) {
      EXPECT_EQ(ReadFileBytes((Dir("limited") / name).string()), ReadFileBytes((Dir("free") / name).string()));
    }
  }
  EXPECT_EQ(fit + tooLarge, sizes.size()) << r.Err;
  EXPECT_EQ(NamesIn(Dir("limited")).size(), fit) << "a temporary file left behind";
}

TEST(LevelList, ReadsRangesAndListsOfLevelsFrom0To255) {
  struct Case {
    const char* text;
    std::optional<std::vector<std::uint8_t>> levels;
  };
  using L = std::vector<std::uint8_t>;
  const Case cases[] = {
      {"1-8", L{1, 2, 3, 4, 5, 6, 7, 8}},
      {"3,5,7", L{3, 5, 7}},
      {"0", L{0}},
      {"250-255", L{250, 251, 252, 253, 254, 255}},
      {"7,1-3,2", L{7, 1, 2, 3}},  // each once, in the order first named
      {"07", L{7}},
      {"4-4", L{4}},
      {"", std::nullopt},
      {"1,", std::nullopt},
      {",1", std::nullopt},
      {"3-1", std::nullopt},
      {"256", std::nullopt},
      {"1-256", std::nullopt},
      {"0007", std::nullopt},
      {"-1", std::nullopt},
      {"1--2", std::nullopt},
      {"1 2", std::nullopt},
      {"x", std::nullopt},
  };
  for (const Case& c : cases) {
    const TResult<std::vector<std::uint8_t>> levels = ParseLevelList(c.text);
    EXPECT_EQ(levels.Ok(), c.levels.has_value()) << '"' << c.text << '"';
    if (levels.Ok() && c.levels) {
      EXPECT_EQ(*levels, *c.levels) << '"' << c.text << '"';
    } else if (!levels.Ok()) {
      EXPECT_NE(levels.Cause(), "") << '"' << c.text << '"';
    }
  }
}

}  // namespace
}  // namespace zarquex
