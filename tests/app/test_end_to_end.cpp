// The real program, run as a user runs it, on small synthetic ROM images
// whose maps are known by construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <sstream>
#include <tuple>

#include <sys/stat.h>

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
using testsupport::TDecodedPng;

const std::string kUsage =
    "\r\n"
    "-----------------------------\r\n"
    "Coding: the zarquex developers\r\n"
    "Help: the zarquex contributors\r\n"
    "Our site: https://zarquex.invalid/\r\n"
    "Info: This console tool allows you to extract maps of levels into PNG files.\r\n"
    "\r\n"
    "USAGE:\r\n"
    "zarquex.exe [Filename] [Level] [Plane]\r\n"
    "\r\n"
    "DESCRIPTION:\r\n"
    "[Filename] - Vektorion ROM path;\r\n"
    "[Level] - Planet number which map you want to extract;\r\n"
    "[Plane] - Can be: A (foreground) or B (background);\r\n"
    "\r\n"
    "EXAMPLE:\r\n"
    "zarquex.exe vektorion.bin 7 A\r\n"
    "-----------------------------\r\n"
    "\r\n";
const std::string kProgress = "\r\nPlease wait................................\r\nDone!\r\n";

// Colour words of the synthetic palettes. Entry 0 and entry 5 are black
// (5 only through bits the hardware ignores), so they must come out
// transparent; everything else is a distinct opaque colour.
std::array<std::uint16_t, 64> PaletteWords(int salt) {
  std::array<std::uint16_t, 64> words{};
  for (int k = 1; k < 64; ++k) {
    int r = (k + salt) % 8, g = (k / 8 + salt) % 8, b = (k * 3 + salt) % 8;
    if (r == 0 && g == 0 && b == 0) r = 1;
    words[static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(r << 1 | g << 5 | b << 9);
  }
  words[5] = 0xF111;
  return words;
}

RgbValue WordToRgb(std::uint16_t w) {
  // The hardware colour format: 3-bit components in bits 1-3, 5-7, 9-11, scaled by 32.
  return MakeRgb(static_cast<std::uint8_t>(((w >> 1) & 7) * 32), static_cast<std::uint8_t>(((w >> 5) & 7) * 32),
                 static_cast<std::uint8_t>(((w >> 9) & 7) * 32));
}

// Block numbers of the two planes' block maps, by block column and row.
int BlockA(int col, int row, int salt) { return (col * 7 + row * 3 + salt) % 32; }
int BlockB(int col, int row, int salt) { return (col * 5 + row + salt) % 32; }

// Colour index of pattern p at column x, row y. No two columns and no two
// rows of a pattern are alike, and a column never matches its mirror
// (7 - x) nor a row its mirror, so a flip drawn wrongly changes every
// pixel of the tile; (x, y) and (y, x) differ, so a transposed tile shows.
// Every pattern has index 0 somewhere: holes for the single planes' black
// key and for plane B to show through plane A in the composite.
int PatternIndex(int pattern, int x, int y) { return (pattern + x + 2 * y) % 16; }

// Word w (tile row w / 4, tile column w % 4) of block b. Within each block
// the four flip settings meet both palette lines; pattern, flips, line and
// priority change from word to word and block to block, each on a rhythm of
// its own. Some words carry bits 9, 10 and 14, which the level data leaves
// unused and the drawing masks off.
std::uint16_t BlockWord(bool planeA, int b, int w) {
  const int pattern = (5 * b + w + (planeA ? 0 : 3)) % 16;
  const int flips = (w + b + (planeA ? 0 : 1)) % 4;  // 1: horizontal, 2: vertical
  const int line = (w / 4 + b) % 2;
  const bool high = (3 * w + b + (planeA ? 0 : 2)) % 5 != 0;
  const int unused = (7 * w + b) % 3 == 0 ? 0x4600 : 0;
  return static_cast<std::uint16_t>(pattern | flips << 11 | line << 13 | unused | (high ? 0x8000 : 0));
}

// The colour index of a map pixel with the palette line and the layer of
// its tile.
struct TTilePixel {
  int Line = 0;
  int Index = 0;
  bool High = false;
  int Entry() const { return 16 * Line + Index; }
};

// A level with asymmetric patterns placed flipped every way on both
// palette lines and both priorities. The expectations read the level's own
// bytes the way the console does, so a variant with other patterns or
// another palette is expected right too.
struct TSyntheticLevel {
  std::vector<std::uint8_t> Layout = std::vector<std::uint8_t>(0x7000, 0);
  std::vector<std::uint8_t> Patterns = std::vector<std::uint8_t>(16 * 32, 0);
  std::array<std::uint16_t, 64> Palette{};

  explicit TSyntheticLevel(int salt) : Palette(PaletteWords(salt)) {
    for (int p = 0; p < 16; ++p)
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; x += 2)
          Patterns[static_cast<std::size_t>(32 * p + 4 * y + x / 2)] =
              static_cast<std::uint8_t>(PatternIndex(p, x, y) << 4 | PatternIndex(p, x + 1, y));
    for (int b = 0; b < 32; ++b) {
      for (int w = 0; w < 16; ++w) {
        StoreBE16(&Layout[static_cast<std::size_t>(32 * b + 2 * w)], BlockWord(true, b, w));
        StoreBE16(&Layout[static_cast<std::size_t>(0x2000 + 32 * b + 2 * w)], BlockWord(false, b, w));
      }
    }
    for (int col = 0; col < 512; ++col) {
      for (int row = 0; row < 16; ++row) Layout[static_cast<std::size_t>(0x4000 + 16 * col + row)] = static_cast<std::uint8_t>(BlockA(col, row, salt));
      for (int row = 0; row < 8; ++row) Layout[static_cast<std::size_t>(0x6000 + 8 * col + row)] = static_cast<std::uint8_t>(BlockB(col, row, salt));
    }
  }

  // The composite as the console shows it: from front to back A high, B
  // high, A low, B low, the first pixel whose colour index is not 0, black
  // included; transparent where there is none. Opaque colours carry alpha
  // 255 in bits 24-31, so that an opaque black is not 0.
  RgbValue ExpectedComposite(int x, int y) const {
    const TTilePixel a = Pixel(true, x, y), b = Pixel(false, x, y);
    // The layer's place from the back: B low 0, A low 1, B high 2, A high 3.
    const int rankA = a.Index != 0 ? 2 * a.High + 1 : -1;
    const int rankB = b.Index != 0 ? 2 * b.High : -1;
    if (rankA < 0 && rankB < 0) return 0;
    const TTilePixel& front = rankA > rankB ? a : b;
    return WordToRgb(Palette[static_cast<std::size_t>(front.Entry())]) | 0xFF000000u;
  }

  // A single plane: the colour of the pixel's palette entry, black (0)
  // standing for transparent.
  RgbValue Expected(bool planeA, int x, int y) const {
    return WordToRgb(Palette[static_cast<std::size_t>(Pixel(planeA, x, y).Entry())]);
  }

  TTilePixel Pixel(bool planeA, int x, int y) const {
    auto byte = [&](int offset) { return Layout[static_cast<std::size_t>(offset)]; };
    int word = 0;  // plane B is 8 blocks high: its lower half shows word 0
    if (planeA || y < 256) {
      const int block = planeA ? byte(0x4000 + 16 * (x / 32) + y / 32) : byte(0x6000 + 8 * (x / 32) + y / 32);
      const int at = (planeA ? 0 : 0x2000) + 32 * block + 2 * (4 * (y % 32 / 8) + x % 32 / 8);
      word = (byte(at) << 8 | byte(at + 1)) & 0xB9FF;  // the bits the level data uses, and the priority
    }
    // Pattern in bits 0-10, horizontal flip 11, vertical flip 12, line 13-14.
    const int column = word & 0x0800 ? 7 - x % 8 : x % 8;
    const int row = word & 0x1000 ? 7 - y % 8 : y % 8;
    const int pair = Patterns.at(static_cast<std::size_t>(32 * (word & 0x07FF) + 4 * row + column / 2));
    return {word >> 13 & 3, column % 2 == 0 ? pair >> 4 : pair & 15, (word & 0x8000) != 0};
  }
};

// What a run that draws a map shows besides the picture.
struct TExpectedRun {
  std::string Out = kProgress;
  std::string Err{};
  testing::TStdout Stdout = testing::TStdout::Captured;
};

class EndToEnd : public ::testing::Test {
 protected:
  std::string WriteRom(const std::vector<std::uint8_t>& bytes, const std::string& name = "rom.bin") {
    std::string path = (sandbox_.Work() / name).string();
    EXPECT_TRUE(testsupport::WriteFileContents(path, bytes));
    return path;
  }

  // A ROM holding each level under its number (as typed on the command line).
  struct TLevelAt {
    std::uint8_t Number;
    const TSyntheticLevel& Level;
  };
  std::string WriteLevelRom(std::initializer_list<TLevelAt> levels, const std::string& name = "rom.bin") {
    TRomBuilder rom;
    for (const TLevelAt& at : levels) rom.SetLevel(at.Number, at.Level.Layout, at.Level.Patterns, at.Level.Palette);
    return WriteRom(rom.Build(), name);
  }

  // The ROM most tests draw from: level_ as level 7, written as rom.bin
  // when first asked for.
  const std::string& LevelRom() {
    if (levelRom_.empty()) levelRom_ = WriteLevelRom({{7, level_}});
    return levelRom_;
  }

  testing::TRunResult Run(const std::vector<std::string>& args, testing::TRunAs as = testing::TRunAs::Caller,
                          testing::TStdout out = testing::TStdout::Captured) {
    return sandbox_.Run(args, as, out);
  }

  // Runs the program and checks that it drew `picture` with the status 0
  // and exactly `want`'s texts.
  ::testing::AssertionResult Draws(const std::vector<std::string>& args, const fs::path& picture,
                                   const TExpectedRun& want = {}) {
    const auto r = Run(args, testing::TRunAs::Caller, want.Stdout);
    const bool written = fs::is_regular_file(picture);
    if (r.Status == 0 && r.Out == want.Out && r.Err == want.Err && written) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "status " << r.Status << " (signal " << r.Signal << ")";
    for (const auto& [stream, got, wanted] : {std::tuple{"stdout", &r.Out, &want.Out}, {"stderr", &r.Err, &want.Err}})
      if (*got != *wanted)
        failure << ", " << stream << ' ' << ::testing::PrintToString(*got) << " instead of "
                << ::testing::PrintToString(*wanted);
    return failure << ", " << picture << (written ? " written" : " not written");
  }

  testing::TProgramSandbox sandbox_;
  const TSyntheticLevel level_{1};

 private:
  std::string levelRom_;
};

// Every pixel against `expected`: 16-bit RGBA, samples v * 257, 0
// transparent, everything else fully opaque (the composite's opaque black
// has bits 24-31 set).
template <class TExpected>
void ExpectMapPixels(const TDecodedPng& png, TExpected expected) {
  ASSERT_TRUE(png.Ok) << png.Error;
  ASSERT_EQ(png.Width, 16384u);
  ASSERT_EQ(png.Height, 512u);
  ASSERT_EQ(png.BitDepth, 16);
  ASSERT_EQ(png.ColorType, 6);  // RGBA
  ASSERT_EQ(png.Interlace, 0);  // none
  int mismatches = 0;
  for (int y = 0; y < 512 && mismatches < 5; ++y) {
    const auto& row = png.Rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < 16384 && mismatches < 5; ++x) {
      RgbValue c = expected(x, y);
      const std::uint8_t* p = &row[static_cast<std::size_t>(x) * 8];
      auto sample = [&](int i) { return static_cast<unsigned>(p[2 * i] << 8 | p[2 * i + 1]); };
      unsigned alpha = c == 0 ? 0u : 65535u;
      if (sample(0) != RedOf(c) * 257u || sample(1) != GreenOf(c) * 257u || sample(2) != BlueOf(c) * 257u ||
          sample(3) != alpha) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << sample(0) << ' ' << sample(1) << ' '
                      << sample(2) << ' ' << sample(3) << ", want colour " << std::hex << c;
        ++mismatches;
      }
    }
  }
}

void ExpectMap(const TDecodedPng& png, const TSyntheticLevel& level, bool planeA) {
  ExpectMapPixels(png, [&](int x, int y) { return level.Expected(planeA, x, y); });
}

// A picture decoded to 8-bit RGBA as a viewer shows it, one value per pixel
// (red in the low byte, alpha in the high one): 16-bit samples by their high
// byte, palette pictures through their PLTE and tRNS (entries past the tRNS
// opaque). `file` is the picture's bytes, for its tRNS.
std::vector<std::uint32_t> DecodedRgba8(const TDecodedPng& png, const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> transparency;
  for (const auto& frame : testsupport::ReadChunkFrames(file).Frames)
    if (frame.Type == "tRNS") transparency = frame.Data;
  std::vector<std::uint32_t> pixels;
  pixels.reserve(std::size_t{png.Width} * png.Height);
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      if (png.ColorType == 3) {
        const unsigned index = png.Sample(x, y, 0);
        const RgbValue colour = index < png.Palette.size() ? png.Palette[index] : 0xDEADBEEF;
        const std::uint32_t alpha = index < transparency.size() ? transparency[index] : 255u;
        pixels.push_back(colour | alpha << 24);
      } else {
        auto high = [&](int channel) { return std::uint32_t{png.Sample(x, y, channel) >> 8}; };
        pixels.push_back(high(0) | high(1) << 8 | high(2) << 16 | high(3) << 24);
      }
    }
  }
  return pixels;
}

TEST_F(EndToEnd, UsageTextForArgumentsThatDoNotFit) {
  const std::string rom = WriteRom(std::vector<std::uint8_t>(0x30000, 0));
  fs::create_directory(sandbox_.Work() / "adir");
  fs::create_symlink("loop", sandbox_.Work() / "loop");
  ASSERT_EQ(::mkfifo((sandbox_.Work() / "fifo").c_str(), 0600), 0);
  // Every case has one line on standard error besides the usage text,
  // which holds `says`.
  struct Case {
    std::vector<std::string> args;
    const char* says = "";
  };
  const Case cases[] = {
      {{}, "expected 3 arguments (ROM LEVEL PLANE), got 0"},
      {{"a", "b"}, "expected 3 arguments (ROM LEVEL PLANE), got 2"},
      {{"a", "b", "c", "d"}, "expected 3 arguments (ROM LEVEL PLANE), got 4"},
      {{rom, "7", "A", "-o", "adir", "B"}, "got 4"},
      {{"adir", "7", "A"}, "is a directory"},
      {{"missing.bin", "7", "A"}, "'missing.bin': No such file or directory"},
      {{"loop", "7", "A"}, "'loop': Too many levels of symbolic links"},
      // The path is quoted on the one line, its control characters escaped.
      {{"no\nsuch\x1b[2J.rom", "7", "A"}, "'no\\nsuch\\x1b[2J.rom': No such file"},
      {{rom, "7", ""}, "empty"},
      {{rom, "7", "/A"}, "'/A'"},
      {{rom, "7", "\\x"}, "'\\x'"},
      {{rom, "7", ":"}, "':'"},
      {{rom, "7", "\x01"}, "'\\x01'"},
      {{rom, "7", "\xC2\x9B" "2J"}, "cannot start a file name"},  // a C1 control: a character of two bytes
      // Only the whole text "a" draws plane A, and "AB" in any case the
      // composite, but other texts name the file after their first letter.
      {{rom, "7", "a1"}, "'a1'"},
      {{rom, "7", "Ax"}, "'Ax'"},
      {{rom, "7", "ABC"}, "'ABC'"},
      {{rom, "7", "aB "}, "'aB '"},
      {{rom, "7", "Ab1"}, "'Ab1'"},
      // Not regular files: reading them could wait for ever.
      {{"/dev/null", "7", "A"}, "is not a regular file"},
      {{"fifo", "7", "A"}, "is not a regular file"},
      // The level and the plane swapped: refused with the hint, not drawn
      // as a blank level 0.
      {{rom, "A", "7"}, "did you mean '"},
      {{rom, "seven", "+7"}, "the level comes before the plane"},
      // Options anywhere: a refused one is named wherever it stands.
      {{rom, "7", "A", "--indexd"}, "unknown option '--indexd'"},
      {{rom, "7", "A", "-o"}, "'-o' needs a value"},
      // Values an option does not take, and options without what they apply to.
      {{"--priority", "medium", rom, "7", "A"}, "option '--priority' takes low or high, not 'medium'"},
      {{"--grid", rom, "7", "A"}, "'--grid' marks the block sheets: it needs --blocks"},
      {{"--levels", "1", rom, "7", "A"}, "'--levels' chooses the levels of --all: it needs --all"},
  };
  for (const auto& c : cases) {
    auto r = Run(c.args);
    std::string label;
    for (const std::string& arg : c.args) label += "[" + arg + "]";
    EXPECT_EQ(r.Status, 2) << label;
    EXPECT_EQ(r.Out, kUsage) << label;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << label << r.Err;
    EXPECT_TRUE(r.Err.starts_with("zarquex: ")) << label << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << label << r.Err;
    EXPECT_TRUE(r.Err.ends_with("; try 'zarquex --help'\n")) << label << r.Err;
  }
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
  EXPECT_EQ(NamesIn(sandbox_.Work()), (std::vector<std::string>{"adir", "fifo", "loop", "rom.bin"}));
}

TEST_F(EndToEnd, DrawsBothPlanesBesideTheProgram) {
  // The name takes the plane text's first character, the plane choice the whole text
  // (texts that would put plane B into plane A's file are refused).
  // A text other than A, B or AB draws plane B and says so.
  struct Case {
    const char* plane;
    const char* file;
    bool planeA;
    std::string err = "";
  };
  const Case cases[] = {
      {"a", "Level_07_PlaneA.png", true},
      {"b", "Level_07_PlaneB.png", false},
      {"x", "Level_07_PlaneX.png", false, "zarquex: plane 'x' is not A, B or AB; drew plane B as Level_07_PlaneX.png\n"},
      {"Bx", "Level_07_PlaneB.png", false, "zarquex: plane 'Bx' is not A, B or AB; drew plane B as Level_07_PlaneB.png\n"},
      {"\xC3\xA9", "Level_07_Plane\xC3\xA9.png", false,
       "zarquex: plane '\xC3\xA9' is not A, B or AB; drew plane B as Level_07_Plane\xC3\xA9.png\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plane);
    ASSERT_TRUE(Draws({LevelRom(), "07", c.plane}, sandbox_.Bin() / c.file, {.Err = c.err}));
    EXPECT_EQ(NamesIn(sandbox_.Work()), std::vector<std::string>{"rom.bin"});  // nothing in the current directory
    ExpectMap(DecodePngFile((sandbox_.Bin() / c.file).string()), level_, c.planeA);
    fs::remove(sandbox_.Bin() / c.file);
  }
}

// Plane A over plane B by the priority bits. The synthetic level has
// pixels of every kind the console's rules tell apart: plane B showing
// through index 0 of plane A, B's high layer in front of an opaque pixel of
// A's low one, both planes at index 0 (transparent), and the black of
// entry 5 opaque.
TEST_F(EndToEnd, AbInAnyCaseDrawsPlaneAOverPlaneB) {
  int showsB = 0, bInFront = 0, transparent = 0, opaqueBlack = 0;
  for (int y = 0; y < 512; ++y) {
    for (int x = 0; x < 16384; ++x) {
      const TTilePixel a = level_.Pixel(true, x, y), b = level_.Pixel(false, x, y);
      showsB += a.Index == 0 && b.Index != 0 ? 1 : 0;
      bInFront += a.Index != 0 && !a.High && b.Index != 0 && b.High ? 1 : 0;
      const RgbValue composite = level_.ExpectedComposite(x, y);
      transparent += composite == 0 ? 1 : 0;
      opaqueBlack += composite == 0xFF000000u ? 1 : 0;
    }
  }
  ASSERT_GT(showsB, 0);
  ASSERT_GT(bInFront, 0);
  ASSERT_GT(transparent, 0);
  ASSERT_GT(opaqueBlack, 0);

  const fs::path file = sandbox_.Bin() / "Level_07_PlaneAB.png";
  for (const char* text : {"AB", "ab", "Ab", "aB"}) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(Draws({LevelRom(), "7", text}, file));
    EXPECT_EQ(NamesIn(sandbox_.Bin()), (std::vector<std::string>{"Level_07_PlaneAB.png", "zarquex"}));
    // One full check; the spellings are the same request.
    if (std::string(text) == "AB") {
      ExpectMapPixels(DecodePngFile(file.string()), [&](int x, int y) { return level_.ExpectedComposite(x, y); });
    }
    fs::remove(file);
  }
}

// --indexed writes a palette picture under the same name, which a viewer
// shows exactly as the 16-bit picture, for every plane choice: black (and
// only black) transparent, a PLTE of the colours used, the depth they need.
TEST_F(EndToEnd, IndexedPicturesShowExactlyThe16BitPictures) {
  const std::string& romPath = LevelRom();
  fs::create_directory(sandbox_.Work() / "full");
  fs::create_directory(sandbox_.Work() / "indexed");

  for (const char* plane : {"B", "A", "AB"}) {
    SCOPED_TRACE(plane);
    const std::string name = "Level_07_Plane" + std::string(plane) + ".png";
    ASSERT_TRUE(Draws({"-o", "full", romPath, "7", plane}, sandbox_.Work() / "full" / name));
    ASSERT_TRUE(Draws({"--indexed", "-o", "indexed", romPath, "7", plane}, sandbox_.Work() / "indexed" / name));
    EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});

    const auto fullBytes = testsupport::ReadFileBytes((sandbox_.Work() / "full" / name).string());
    const auto bytes = testsupport::ReadFileBytes((sandbox_.Work() / "indexed" / name).string());
    const TDecodedPng png = testsupport::DecodePng(bytes);
    ASSERT_TRUE(png.Ok) << png.Error;
    EXPECT_EQ(png.ColorType, 3);
    EXPECT_EQ(png.Width, 16384u);
    EXPECT_EQ(png.Height, 512u);
    EXPECT_EQ(png.Interlace, 0);

    // The PLTE holds each colour the picture uses once, and no other; the
    // composite's opaque black has an entry beside the transparent one.
    const std::string text = plane;
    auto expected = [&](int x, int y) {
      return text == "AB" ? level_.ExpectedComposite(x, y) : level_.Expected(text == "A", x, y);
    };
    std::set<RgbValue> colours;
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 16384; ++x) colours.insert(expected(x, y));
    std::vector<RgbValue> used;
    for (const RgbValue colour : colours) used.push_back(colour & 0x00FFFFFFu);
    std::sort(used.begin(), used.end());
    std::vector<RgbValue> palette = png.Palette;
    std::sort(palette.begin(), palette.end());
    EXPECT_EQ(palette, used);
    EXPECT_EQ(png.BitDepth, used.size() <= 2 ? 1 : used.size() <= 16 ? 4 : 8);

    const auto want = DecodedRgba8(testsupport::DecodePng(fullBytes), fullBytes);
    const auto got = DecodedRgba8(png, bytes);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << "pixel " << i % 16384 << ", " << i / 16384;
    }
    EXPECT_LE(bytes.size() * 2, fullBytes.size());
  }
}

// --zlib writes the same pixels through the other encoder: other bytes,
// the same picture, the same texts.
TEST_F(EndToEnd, ZlibWritesTheSamePixelsInOtherBytes) {
  const std::string& romPath = LevelRom();
  fs::create_directory(sandbox_.Work() / "tiles");
  fs::create_directory(sandbox_.Work() / "zlib");
  for (const char* plane : {"A", "AB"}) {
    for (const bool indexed : {false, true}) {
      SCOPED_TRACE(::testing::Message() << plane << (indexed ? " --indexed" : ""));
      const std::string name = "Level_07_Plane" + std::string(plane) + ".png";
      std::vector<std::string> args = {romPath, "7", plane};
      if (indexed) args.push_back("--indexed");
      std::vector<std::string> tileArgs = args, zlibArgs = args;
      tileArgs.insert(tileArgs.end(), {"-o", "tiles"});
      zlibArgs.insert(zlibArgs.end(), {"--zlib", "-o", "zlib"});
      ASSERT_TRUE(Draws(tileArgs, sandbox_.Work() / "tiles" / name));
      ASSERT_TRUE(Draws(zlibArgs, sandbox_.Work() / "zlib" / name));

      const auto tileBytes = testsupport::ReadFileBytes((sandbox_.Work() / "tiles" / name).string());
      const auto zlibBytes = testsupport::ReadFileBytes((sandbox_.Work() / "zlib" / name).string());
      EXPECT_TRUE(tileBytes != zlibBytes) << "the same bytes from both encoders";
      const TDecodedPng tiles = testsupport::DecodePng(tileBytes);
      const TDecodedPng zlib = testsupport::DecodePng(zlibBytes);
      ASSERT_TRUE(tiles.Ok) << tiles.Error;
      ASSERT_TRUE(zlib.Ok) << zlib.Error;
      EXPECT_EQ(zlib.ColorType, tiles.ColorType);
      EXPECT_EQ(zlib.BitDepth, tiles.BitDepth);
      EXPECT_TRUE(DecodedRgba8(zlib, zlibBytes) == DecodedRgba8(tiles, tileBytes)) << "the pixels differ";
    }
  }
}

TEST_F(EndToEnd, LevelNumbersSelectTheirDataAndName) {
  // Three levels in one ROM, each with its own picture, so a wrong index shows.
  const TSyntheticLevel level0(2), level255(3), level7(4);
  // Level 0 is index 255: records 271 and 263.
  const std::string romPath = WriteLevelRom({{0, level0}, {255, level255}, {7, level7}});

  // A level read as another number than typed says which one was drawn.
  struct Case {
    const char* level;
    const char* file;
    const TSyntheticLevel* data;
    std::string err = "";
  };
  const Case cases[] = {
      {"0", "Level_00_PlaneA.png", &level0},
      {"256", "Level_00_PlaneA.png", &level0, "zarquex: level '256' is read as 0\n"},
      {"255", "Level_255_PlaneA.png", &level255},
      {"-1", "Level_255_PlaneA.png", &level255, "zarquex: level '-1' is read as 255\n"},
      {"263", "Level_07_PlaneA.png", &level7, "zarquex: level '263' is read as 7\n"},
      {"007", "Level_07_PlaneA.png", &level7},
      {"7.5", "Level_07_PlaneA.png", &level7, "zarquex: level '7.5' is read as 7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_TRUE(Draws({romPath, c.level, "A"}, sandbox_.Bin() / c.file, {.Err = c.err}));
    ExpectMap(DecodePngFile((sandbox_.Bin() / c.file).string()), *c.data, true);
    fs::remove(sandbox_.Bin() / c.file);
  }
}

TEST_F(EndToEnd, RomTooShortStopsBeforeAnyFile) {
  // The ROM ends inside the directory record of level 7's layout.
  const std::string romPath = WriteRom(std::vector<std::uint8_t>(0x20108 + 5, 0));
  auto r = Run({romPath, "7", "A"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find("rom.bin"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out.find("Done!"), std::string::npos);
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
}

TEST_F(EndToEnd, UnwritableOutputIsReportedAndLeavesNothing) {
  const std::string& romPath = LevelRom();
  fs::create_directory(sandbox_.Bin() / "Level_07_PlaneA.png");  // the name is taken by a directory

  auto r = Run({romPath, "7", "A"});
  EXPECT_EQ(r.Status, 1);
  // The name is found taken when the finished picture is to be named: the
  // progress text has all its full stops, and its line is ended before the
  // message, with no "Done!".
  EXPECT_EQ(r.Out, kProgress.substr(0, kProgress.find("Done!")));
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find("Level_07_PlaneA.png"), std::string::npos) << r.Err;
  EXPECT_EQ(NamesIn(sandbox_.Bin()), (std::vector<std::string>{"Level_07_PlaneA.png", "zarquex"}));
  EXPECT_TRUE(fs::is_directory(sandbox_.Bin() / "Level_07_PlaneA.png"));
  EXPECT_EQ(NamesIn(sandbox_.Work()), std::vector<std::string>{"rom.bin"});  // not moved elsewhere
}

// ---- options before the three arguments ----

class EndToEndOptions : public EndToEnd {
 protected:
  EndToEndOptions() : romPath_(LevelRom()) {}

  const std::string romPath_;
};

TEST_F(EndToEndOptions, OutputDirWritesIntoThatFolder) {
  fs::create_directories(sandbox_.Work() / "out");
  const fs::path absolute = sandbox_.Work() / "abs dir";
  fs::create_directories(absolute);
  struct Case {
    std::vector<std::string> options;
    fs::path folder;
    std::size_t at = 0;  // how many of the three arguments come before the options
  };
  const Case cases[] = {
      {{"-o", "out"}, sandbox_.Work() / "out"},  // relative to the current directory
      {{"--output-dir", "out/"}, sandbox_.Work() / "out"},
      {{"--output-dir=" + absolute.string()}, absolute},
      {{"-o.", "--"}, sandbox_.Work()},
      {{"-o", "out"}, sandbox_.Work() / "out", 3},
      {{"--output-dir", "out"}, sandbox_.Work() / "out", 1},
  };
  bool checkedPixels = false;
  for (const auto& c : cases) {
    std::vector<std::string> args = {romPath_, "7", "A"};
    args.insert(args.begin() + static_cast<std::ptrdiff_t>(c.at), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.options.front() + " after " + std::to_string(c.at));
    const fs::path picture = c.folder / "Level_07_PlaneA.png";
    ASSERT_TRUE(Draws(args, picture));
    if (!checkedPixels) ExpectMap(DecodePngFile(picture.string()), level_, true);
    checkedPixels = true;
    EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
    fs::remove(picture);
  }
}

TEST_F(EndToEndOptions, OutputDirThatIsNoFolderStopsBeforeAnyWork) {
  for (const std::string dir : {"rom.bin/missing", "rom.bin", ""}) {
    SCOPED_TRACE(dir);
    auto r = Run({"-o", dir, romPath_, "7", "A"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find("'" + dir + "'"), std::string::npos) << r.Err;
  }
  EXPECT_EQ(NamesIn(sandbox_.Work()), std::vector<std::string>{"rom.bin"});
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
}

// A folder named by -o is made where missing, with its parents, as `mkdir
// -p` makes it; where one of them cannot be made, one line says which.
TEST_F(EndToEndOptions, OutputDirIsMadeWithItsParents) {
  const fs::path picture = sandbox_.Work() / "new" / "maps" / "Level_07_PlaneA.png";
  ASSERT_TRUE(Draws({"-o", "new/maps", romPath_, "7", "A"}, picture));
  ExpectMap(DecodePngFile(picture.string()), level_, true);
  ASSERT_TRUE(Draws({"-o", "new/maps", romPath_, "7", "A"}, picture));  // there now: used as it is

  const auto r = Run({"-o", "rom.bin/sub/maps", romPath_, "7", "A"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err, "zarquex: cannot write into 'rom.bin/sub/maps': cannot make 'rom.bin/sub': Not a directory\n");
  EXPECT_EQ(NamesIn(sandbox_.Work()), (std::vector<std::string>{"new", "rom.bin"}));
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
}

TEST_F(EndToEndOptions, HelpVersionAndOptionsThatDoNotFit) {
  // The help: the name the program was called by, no ".exe", the system's
  // line ends, 80 columns, every argument and option.
  for (const char* help : {"-h", "--help"}) {
    auto r = Run({romPath_, help});
    EXPECT_EQ(r.Status, 0) << help;
    EXPECT_EQ(r.Err, "");
    EXPECT_TRUE(r.Out.starts_with("Usage: zarquex [OPTION]... ROM LEVEL PLANE\n")) << r.Out;
    EXPECT_EQ(r.Out.find('\r'), std::string::npos);
    EXPECT_EQ(r.Out.find(".exe"), std::string::npos);
    for (const char* names : {"0 to 255", "  A  ", "  B  ", "  AB ", "--output-dir=DIR", "--indexed", "--quiet",
                              "--help", "--version", "  --  "})
      EXPECT_NE(r.Out.find(names), std::string::npos) << names;
    std::size_t start = 0;
    for (std::size_t end = r.Out.find('\n'); end != std::string::npos; end = r.Out.find('\n', start)) {
      EXPECT_LE(end - start, 80u) << r.Out.substr(start, end - start);
      start = end + 1;
    }
    EXPECT_EQ(start, r.Out.size());
  }
  auto version = Run({"--version"});
  EXPECT_EQ(version.Status, 0);
  EXPECT_EQ(version.Out, "zarquex " ZARQUEX_VERSION "\n");
  EXPECT_EQ(version.Err, "");

  // A ROM path that begins with "-" is read as options unless "--" comes first.
  const std::string dashed = "-rom.bin";
  fs::copy_file(romPath_, sandbox_.Work() / dashed);
  struct Case {
    std::vector<std::string> args;
    const char* named;
  };
  const Case refused[] = {
      {{"--bogus", romPath_, "7", "A"}, "'--bogus'"},
      {{dashed, "7", "A"}, "'-r'"},
      {{"-o"}, "'-o'"},
      {{"--version=2"}, "'--version'"},
  };
  for (const auto& c : refused) {
    auto r = Run(c.args);
    EXPECT_EQ(r.Status, 2) << c.named;
    EXPECT_EQ(r.Out, kUsage) << c.named;
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    EXPECT_NE(r.Err.find(c.named), std::string::npos) << r.Err;
  }
  EXPECT_TRUE(Draws({"--", dashed, "7", "A"}, sandbox_.Bin() / "Level_07_PlaneA.png"));
}

// The help's examples, run on the demo ROM, draw maps that are there:
// each one ends with status 0 and no warning.
TEST_F(EndToEndOptions, HelpExamplesDrawTheDemoRomsMaps) {
  const auto help = Run({"--help"});
  ASSERT_EQ(help.Status, 0);
  std::size_t examples = 0;
  std::istringstream lines(help.Out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  zarquex ") || line.find("vektorion.bin") == std::string::npos) continue;
    ++examples;
    std::vector<std::string> args;
    std::istringstream words(line);
    for (std::string word; words >> word;) args.push_back(word == "vektorion.bin" ? ZARQUEX_DEMO_ROM : word);
    args.erase(args.begin());
    const auto r = Run(args);
    EXPECT_EQ(r.Status, 0) << line << "\n" << r.Err;
    EXPECT_EQ(r.Err, "") << line;
  }
  EXPECT_GE(examples, 3u) << help.Out;
}

TEST_F(EndToEndOptions, QuietPrintsNoProgressText) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-q", romPath_, "7", "A"},
                                               std::vector<std::string>{romPath_, "7", "A", "--quiet"}}) {
    ASSERT_TRUE(Draws(args, sandbox_.Bin() / "Level_07_PlaneA.png", {.Out = ""}));
    fs::remove(sandbox_.Bin() / "Level_07_PlaneA.png");
  }
  // A failure still says why.
  auto r = Run({"-q", "-o", "rom.bin/missing", romPath_, "7", "A"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_NE(r.Err.find("'rom.bin/missing'"), std::string::npos) << r.Err;
}

// A level that leaves the picture blank is named on standard error, the
// picture is written all the same and the status is 0. Level 7 has a map;
// level 3 nothing in its records; level 4 data but an all-black palette;
// level 5 data and colours, but its patterns use only index 0, which is
// black: only the drawing tells.
TEST_F(EndToEndOptions, BlankPicturesAreNamedOnStandardError) {
  TSyntheticLevel colourless(7), onlyIndex0(7);
  colourless.Palette = {};
  std::fill(onlyIndex0.Patterns.begin(), onlyIndex0.Patterns.end(), std::uint8_t{0});
  for (std::size_t line = 0; line < 4; ++line) onlyIndex0.Palette[16 * line] = 0;  // index 0 black on every line
  const std::string romPath = WriteLevelRom({{7, level_}, {4, colourless}, {5, onlyIndex0}}, "blanks.bin");
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::vector<std::string> lines;  // standard error, line by line (each after "zarquex: ")
  };
  const Case cases[] = {
      {{romPath, "7", "AB"}, "Level_07_PlaneAB.png", {}},
      {{romPath, "3", "A"}, "Level_03_PlaneA.png",
       {"level 3 has no map data in '" + romPath + "' (directory records 10 and 18 are empty); the picture is blank"}},
      {{romPath, "4", "B", "--indexed"}, "Level_04_PlaneB.png",
       {"level 4 has no colours in '" + romPath + "' (its palette at 0x5FD80 is all black); the picture is blank"}},
      {{romPath, "5", "A"}, "Level_05_PlaneA.png",
       {"level 5 of '" + romPath + "' has nothing to draw on plane A; the picture is blank"}},
      // By the console's rules index 0 is transparent whatever its colour,
      // and other black indices opaque: empty records tell, the palette not.
      {{romPath, "3", "AB"}, "Level_03_PlaneAB.png",
       {"level 3 has no map data in '" + romPath + "' (directory records 10 and 18 are empty); the picture is blank"}},
      {{romPath, "4", "ab", "--priority", "low"}, "Level_04_PlaneAB_Low.png", {}},
      // A level read as another than typed is named as typed.
      {{romPath, "300", "A"}, "Level_44_PlaneA.png",
       {"level '300' is read as 44",
        "level '300' has no map data in '" + romPath + "' (directory records 51 and 59 are empty); the picture is blank"}},
      {{romPath, "seven", "ab"}, "Level_00_PlaneAB.png",
       {"level 'seven' is read as 0",
        "level 'seven' has no map data in '" + romPath + "' (directory records 263 and 271 are empty); the picture is blank"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string expected;
    for (const std::string& line : c.lines) expected += "zarquex: " + line + "\n";
    EXPECT_TRUE(Draws(c.args, sandbox_.Bin() / c.file, {.Err = expected}));
    const TDecodedPng png = DecodePngFile((sandbox_.Bin() / c.file).string());
    ASSERT_TRUE(png.Ok) << png.Error;
    if (c.lines.empty()) continue;
    for (const auto& row : png.Rows) {
      // Every pixel transparent: the alpha of each 16-bit RGBA or the
      // palette picture's one black entry.
      if (png.ColorType == 6) {
        for (std::size_t x = 0; x < row.size(); x += 8) ASSERT_EQ(row[x + 6] | row[x + 7], 0);
      } else {
        ASSERT_TRUE(std::all_of(row.begin(), row.end(), [](std::uint8_t b) { return b == 0; }));
      }
    }
  }
}

// Installed among the system's programs, the program's folder refuses new
// files. The program then runs as a user who may not write there (root
// may write anywhere, so a root test run starts it as "nobody").
TEST_F(EndToEndOptions, RefusingProgramFolderSendsThePictureToTheCurrentDirectory) {
  using fs::perms;
  const fs::path root = sandbox_.Bin().parent_path();
  fs::permissions(root, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
  fs::permissions(romPath_, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  const fs::path readOnly = sandbox_.Work() / "read-only";
  fs::create_directory(readOnly);
  const perms open = perms::all;
  const perms closed = perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                       perms::others_read | perms::others_exec;
  fs::permissions(sandbox_.Bin(), closed);
  fs::permissions(readOnly, closed);
  fs::permissions(sandbox_.Work(), open);
  struct TRestore {  // so that the sandbox can be removed afterwards
    std::vector<fs::path> dirs;
    ~TRestore() {
      for (const auto& d : dirs) fs::permissions(d, fs::perms::owner_all, fs::perm_options::add);
    }
  } restore{{sandbox_.Bin(), readOnly, sandbox_.Work()}};

  const std::string name = "Level_07_PlaneA.png";
  auto r = Run({romPath_, "7", "A"}, testing::TRunAs::Unprivileged);
  if (r.Status == testing::kCannotRunUnprivileged) GTEST_SKIP() << "cannot start the program as an unprivileged user";
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(r.Out, kProgress);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find("'" + (sandbox_.Bin() / name).string() + "'"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("'" + (sandbox_.Work() / name).string() + "'"), std::string::npos) << r.Err;
  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
  ExpectMap(DecodePngFile((sandbox_.Work() / name).string()), level_, true);
  fs::remove(sandbox_.Work() / name);

  // A folder named with -o is where the user wants the picture: no other.
  r = Run({"-o", readOnly.string(), romPath_, "7", "A"}, testing::TRunAs::Unprivileged);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out.find("Done!"), std::string::npos);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find((readOnly / name).string()), std::string::npos) << r.Err;

  // When the current directory refuses it too, the run fails.
  fs::permissions(sandbox_.Work(), closed);
  r = Run({romPath_, "7", "B"}, testing::TRunAs::Unprivileged);
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Out, "\r\nPlease wait\r\n");  // ended before the message; no full stop follows it
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find((sandbox_.Work() / "Level_07_PlaneB.png").string()), std::string::npos) << r.Err;

  EXPECT_EQ(NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
  EXPECT_EQ(NamesIn(sandbox_.Work()), (std::vector<std::string>{"read-only", "rom.bin"}));
  EXPECT_TRUE(fs::is_empty(readOnly));
}

// Standard output that nobody reads is no failure of the map: the progress
// text is dropped, the picture saved, the status 0.
TEST_F(EndToEndOptions, ClosedStandardOutputStillSavesThePicture) {
  const fs::path picture = sandbox_.Work() / "Level_07_PlaneA.png";
  for (const auto out : {testing::TStdout::Closed, testing::TStdout::ReaderGone}) {
    SCOPED_TRACE(static_cast<int>(out));
    ASSERT_TRUE(Draws({"-o", ".", romPath_, "7", "A"}, picture, {.Out = "", .Stdout = out}));
    ExpectMap(DecodePngFile(picture.string()), level_, true);
    EXPECT_EQ(NamesIn(sandbox_.Work()), (std::vector<std::string>{"Level_07_PlaneA.png", "rom.bin"}));
    fs::remove(picture);
  }
}

// Every message is one line, whatever the texts it quotes hold, and says
// what the system says.
TEST_F(EndToEndOptions, MessagesQuoteTextsOnOneLineWithTheSystemsCause) {
  fs::create_symlink("loop", sandbox_.Work() / "loop");
  const std::string longName(300, 'd');
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"-o", "loop", romPath_, "7", "A"}, 1, "cannot write into 'loop': Too many levels of symbolic links"},
      {{"-o", "rom.bin/no\nsuch", romPath_, "7", "A"}, 1, "'rom.bin/no\\nsuch': Not a directory"},
      {{"-o", romPath_, romPath_, "7", "A"}, 1, ": Not a directory"},
      {{"-o", longName, romPath_, "7", "A"}, 1, "'" + std::string(100, 'd') + "\xE2\x80\xA6" + std::string(100, 'd') + "'"},
      {{"--out\tput", romPath_, "7", "A"}, 2, "unknown option '--out\\tput'"},
      {{romPath_, "7", "a\x1b"}, 2, "the plane 'a\\x1b' would name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    const auto r = Run(c.args);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    const std::string line = r.Err.substr(0, r.Err.find('\n'));
    EXPECT_EQ(std::count_if(line.begin(), line.end(), [](char ch) { return ch >= 0 && ch < 32; }), 0) << r.Err;
    EXPECT_NE(r.Err.find(c.says), std::string::npos) << r.Err;
  }
}

}  // namespace
}  // namespace zarquex
