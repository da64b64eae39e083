// The whole game in one run (--all) and the level's sheets (--tiles,
// --blocks), run as a user runs them on synthetic ROM images.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/all_levels.h"
#include "app/map_job.h"
#include "app/sheets.h"
#include "platform/byteorder.h"
#include "platform/types.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using testsupport::DecodePngFile;
using testsupport::NamesIn;
using testsupport::ReadFileBytes;
using testsupport::TDecodedPng;

// Colour index of pixel (c, r) of pattern n: patterns differ from each
// other and from their mirror images.
int PatternIndex(int n, int c, int r) { return (c + 8 * r + 3 * n) % 16; }

// Palette words with entry 5 black through bits the hardware ignores: an
// opaque black on the sheets, a transparent one on the maps.
std::array<std::uint16_t, 64> PaletteWords(int salt) {
  std::array<std::uint16_t, 64> words{};
  for (int k = 1; k < 64; ++k) {
    int r = (k + salt) % 8, g = (k / 8 + salt) % 8, b = (k * 3 + salt) % 8;
    if (r == 0 && g == 0 && b == 0) r = 1;
    words[std::size_t(k)] = static_cast<std::uint16_t>(r << 1 | g << 5 | b << 9);
  }
  words[5] = 0xF111;
  return words;
}

RgbValue WordToRgb(std::uint16_t w) {
  return MakeRgb(static_cast<std::uint8_t>(((w >> 1) & 7) * 32), static_cast<std::uint8_t>(((w >> 5) & 7) * 32),
                 static_cast<std::uint8_t>(((w >> 9) & 7) * 32));
}

// A level whose 512 patterns and 2 x 256 block definitions are known by
// construction; the block words vary flips, palette lines and the bits the
// map masks off. The block maps use a few blocks, so the maps compress fast.
struct TLevel {
  std::vector<std::uint8_t> Layout = std::vector<std::uint8_t>(0x7000, 0);
  std::vector<std::uint8_t> Patterns;
  std::array<std::uint16_t, 64> Palette{};

  explicit TLevel(int salt) : Palette(PaletteWords(salt)) {
    for (int n = 0; n < 512; ++n)
      for (int r = 0; r < 8; ++r)
        for (int k = 0; k < 4; ++k)
          Patterns.push_back(static_cast<std::uint8_t>(PatternIndex(n, 2 * k, r) << 4 | PatternIndex(n, 2 * k + 1, r)));
    for (int plane = 0; plane < 2; ++plane) {
      for (int b = 0; b < 256; ++b) {
        for (int w = 0; w < 16; ++w) {
          const int k = b * 16 + w + plane * 7 + salt;
          StoreBE16(&Layout[std::size_t(plane) * 0x2000 + 32 * std::size_t(b) + 2 * std::size_t(w)],
                    static_cast<std::uint16_t>((k * 37) % 2048 | (k % 2) << 11 | (k % 3 == 0) << 12 | (k % 4) << 13 |
                                               (k % 5 == 0) << 15));
        }
      }
    }
    for (int col = 0; col < 512; ++col) {
      for (int row = 0; row < 16; ++row) Layout[0x4000 + 16 * std::size_t(col) + std::size_t(row)] = static_cast<std::uint8_t>((col / 8 + row + salt) % 6);
      for (int row = 0; row < 8; ++row) Layout[0x6000 + 8 * std::size_t(col) + std::size_t(row)] = static_cast<std::uint8_t>((col / 16 + salt) % 4);
    }
  }

  // Sheet pixel as 8-bit RGBA (alpha in the high byte): entry 16 * line +
  // index of the palette, transparent exactly where the index is 0.
  std::uint32_t Shown(int line, int index) const {
    if (index == 0) return 0;
    return WordToRgb(Palette[std::size_t(16 * line + index)]) | 0xFF000000u;
  }
  std::uint32_t TileSheetPixel(int x, int y) const {
    const int line = x / 256, n = x % 256 / 8 + 32 * (y / 8);
    return Shown(line, PatternIndex(n, x % 8, y % 8));
  }
  std::uint32_t BlockSheetPixel(bool planeA, int x, int y) const {
    const int b = x / 32 + 16 * (y / 32), w = x % 32 / 8 + 4 * (y % 32 / 8);
    const std::size_t at = (planeA ? 0 : 0x2000) + 32 * std::size_t(b) + 2 * std::size_t(w);
    const int word = (Layout[at] << 8 | Layout[at + 1]) & 0x39FF;
    const int c = word & 0x800 ? 7 - x % 8 : x % 8, r = word & 0x1000 ? 7 - y % 8 : y % 8;
    return Shown(word >> 13, PatternIndex(word & 0x7FF, c, r));
  }
};

// A decoded picture as 8-bit RGBA, one value per pixel (red in the low
// byte, alpha in the high one), 16-bit samples by their high byte and
// palette pictures through their PLTE and tRNS.
std::vector<std::uint32_t> Rgba8(const std::string& path) {
  const TDecodedPng png = DecodePngFile(path);
  EXPECT_TRUE(png.Ok) << path << ": " << png.Error;
  std::vector<std::uint8_t> transparency;
  for (const auto& frame : testsupport::ReadChunkFrames(ReadFileBytes(path)).Frames)
    if (frame.Type == "tRNS") transparency = frame.Data;
  std::vector<std::uint32_t> pixels;
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      if (png.ColorType == 3) {
        const unsigned index = png.Sample(x, y, 0);
        const RgbValue colour = index < png.Palette.size() ? png.Palette[index] : 0xDEADBEEF;
        pixels.push_back(colour | (index < transparency.size() ? transparency[index] : 255u) << 24);
      } else {
        auto high = [&](int channel) { return std::uint32_t{png.Sample(x, y, channel) >> 8}; };
        pixels.push_back(high(0) | high(1) << 8 | high(2) << 16 | high(3) << 24);
      }
    }
  }
  return pixels;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class AllLevels : public ::testing::Test {
 protected:
  std::string WriteGame(std::initializer_list<int> levels) {
    TRomBuilder rom;
    for (const int level : levels) {
      const TLevel data(level);
      rom.SetLevel(static_cast<std::uint8_t>(level), data.Layout, data.Patterns, data.Palette);
    }
    const std::string path = (sandbox_.Work() / "game.bin").string();
    EXPECT_TRUE(testsupport::WriteFileContents(path, rom.Build()));
    return path;
  }
  fs::path Dir(const std::string& name) {
    fs::create_directories(sandbox_.Work() / name);
    return sandbox_.Work() / name;
  }
  testing::TRunResult Run(const std::vector<std::string>& args) { return sandbox_.Run(args); }

  testing::TProgramSandbox sandbox_;
};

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
  for (const std::string& name : names) wantLines.push_back("all/" + name + "\r");
  EXPECT_EQ(lines, wantLines) << r.Out;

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

// Without -o the lines name the pictures beside the program by the path
// from the current directory.
TEST_F(AllLevels, LinesNameThePicturesBesideTheProgramFromTheCurrentDirectory) {
  const std::string rom = WriteGame({3});
  const auto r = testing::RunProgram((sandbox_.Bin() / "zarquex").string(), {"--all", "--levels", "3", rom},
                                     sandbox_.Bin().parent_path().string());
  EXPECT_EQ(r.Status, 0) << r.Err;
  std::vector<std::string> lines = Lines(r.Out);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"bin/Level_03_PlaneA.png\r", "bin/Level_03_PlaneAB.png\r",
                                             "bin/Level_03_PlaneB.png\r"}))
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
    EXPECT_NE(r.Out.find("USAGE:"), std::string::npos);
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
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
    std::function<TResult<TSavedPicture>(const TOutputPlace&, const TMapJob&)> save;
  };
  std::vector<Kind> kinds;
  for (const TMapFormat format : {TMapFormat::Rgba16, TMapFormat::Indexed}) {
    const bool indexed = format == TMapFormat::Indexed;
    for (const auto& [plane, priority] : {std::pair<const char*, std::optional<TPriority>>{"A", std::nullopt},
                                          {"AB", std::nullopt}, {"B", TPriority::Low}}) {
      const TMapArguments map{rom, 7, ChoosePlane(plane), priority};
      kinds.push_back({MapFileName(map) + (indexed ? " indexed" : ""), [&, map, format](auto& place, auto job) {
                         job.Format = format;
                         return SaveLevelMap(*level, map, place, job);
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
      TMapJob job;
      job.Progress = TProgressText::Hidden;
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
      EXPECT_TRUE(line.size() > 1 && line.back() == '\r' && std::regex_match(line.substr(0, line.size() - 1), picture))
          << "'" << line << "'";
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

class Sheets : public AllLevels {};

TEST_F(Sheets, AddToASingleRunTheLevelsTilesAndBlocksAsTheConsoleShowsThem) {
  const std::string rom = WriteGame({7});
  const TLevel level(7);
  ASSERT_EQ(Run({"-o", Dir("plain").string(), rom, "7", "A"}).Status, 0);
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "palette pictures" : "16-bit pictures");
    const fs::path out = Dir(indexed ? "indexed" : "rgba");
    std::vector<std::string> args = {"--tiles", "--blocks", "-o", out.string(), rom, "7", "A"};
    if (indexed) args.insert(args.begin(), "--indexed");
    const auto r = Run(args);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"Level_07_BlocksA.png", "Level_07_BlocksB.png",
                                                       "Level_07_PlaneA.png", "Level_07_Tiles.png"}));
    if (!indexed) {
      EXPECT_EQ(ReadFileBytes((out / "Level_07_PlaneA.png").string()),
                ReadFileBytes((Dir("plain") / "Level_07_PlaneA.png").string()));
    }
    struct Sheet {
      const char* file;
      int width, height;
      std::function<std::uint32_t(int, int)> pixel;
    };
    const Sheet sheets[] = {
        {"Level_07_Tiles.png", 512, 128, [&](int x, int y) { return level.TileSheetPixel(x, y); }},
        {"Level_07_BlocksA.png", 512, 512, [&](int x, int y) { return level.BlockSheetPixel(true, x, y); }},
        {"Level_07_BlocksB.png", 512, 512, [&](int x, int y) { return level.BlockSheetPixel(false, x, y); }},
    };
    for (const Sheet& sheet : sheets) {
      const TDecodedPng png = DecodePngFile((out / sheet.file).string());
      ASSERT_EQ(png.Width, std::uint32_t(sheet.width)) << sheet.file;
      ASSERT_EQ(png.Height, std::uint32_t(sheet.height)) << sheet.file;
      const std::vector<std::uint32_t> pixels = Rgba8((out / sheet.file).string());
      int wrong = 0;
      bool opaqueBlack = false;
      for (int y = 0; y < sheet.height; ++y) {
        for (int x = 0; x < sheet.width; ++x) {
          const std::uint32_t got = pixels[std::size_t(y) * std::size_t(sheet.width) + std::size_t(x)];
          opaqueBlack = opaqueBlack || got == 0xFF000000u;
          if (got != sheet.pixel(x, y) && ++wrong < 5)
            ADD_FAILURE() << sheet.file << " (" << x << ", " << y << "): " << std::hex << got << ", want " << sheet.pixel(x, y);
        }
      }
      EXPECT_TRUE(opaqueBlack) << sheet.file << ": colour 5, black, is opaque on a sheet";
    }
  }
}

TEST_F(Sheets, ScaleEnlargesEachPixelAndTheGridAddsALineBetweenBlocks) {
  const std::string rom = WriteGame({7});
  const TLevel level(7);
  const fs::path out = Dir("out");
  const auto r = Run({"--tiles", "--blocks", "--grid", "--scale", "3", "-o", out.string(), rom, "7", "B"});
  ASSERT_EQ(r.Status, 0) << r.Err;
  const TDecodedPng tiles = DecodePngFile((out / "Level_07_Tiles.png").string());
  EXPECT_EQ(tiles.Width, 1536u);  // the grid marks blocks only
  EXPECT_EQ(tiles.Height, 384u);
  const std::vector<std::uint32_t> pixels = Rgba8((out / "Level_07_BlocksB.png").string());
  const int side = 16 * 96 + 15;
  ASSERT_EQ(pixels.size(), std::size_t(side) * side);
  auto at = [&](int x, int y) { return pixels[std::size_t(y) * side + std::size_t(x)]; };
  // Block 0x12 (column 2, row 1) begins after two blocks and two lines
  // across and one of each down; its number covers its top left corner.
  const int left = 2 * 97, top = 97;
  EXPECT_EQ(at(left - 1, top + 50), at(left + 200, top - 1)) << "grid lines";
  EXPECT_EQ(at(left - 1, top + 50) >> 24, 0xFFu);
  for (int y = 30; y < 96; ++y)
    for (int x = 30; x < 96; ++x)
      ASSERT_EQ(at(left + x, top + y), level.BlockSheetPixel(false, 2 * 32 + x / 3, 32 + y / 3)) << x << ", " << y;
}

}  // namespace
}  // namespace zarquex
