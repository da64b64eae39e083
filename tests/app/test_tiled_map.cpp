// The level as a Tiled map (--tiled), checked by Tiled itself: its
// renderer, tmxrasterizer, must draw the map as the program's own
// composite picture, each layer as its --priority picture and the world of
// a run as the composites one below the other; Tiled must load the map.
// The pieces that need no Tiled (tile numbers, escaping, the world's
// order) are checked directly.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/files.h"
#include "tests/support/png_frames.h"
#include "tests/support/png_read.h"
#include "tests/support/programs.h"
#include "tiled/tiled_map.h"
#include "tiled/world.h"
#include "tools/rombuilder.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- without Tiled ----

TEST(TiledCells, TileNumberIsLineTimes512PlusPatternPlusOneWithTiledsFlipFlags) {
  struct Case {
    std::uint16_t word;
    std::uint32_t cell;
  };
  const Case cases[] = {
      {0x0000, 1},                                  // the zero word still is a tile: pattern 0, line 0
      {0x01FF, 512},                                // the last pattern of line 0
      {0x2000, 513},                                // line 1
      {0x2005 | 0x0800, 518 | 0x80000000u},         // horizontal flip
      {0x0005 | 0x1000, 6 | 0x40000000u},           // vertical flip
      {0x3805 | 0x8000, 518 | 0xC0000000u},         // both flips; the priority bit picks only the layer
      {0x4000 | 0x0600 | 0x0003, 4},                // line bit 14 and pattern bits 9-10 masked as on the pictures
  };
  for (const Case& c : cases) EXPECT_EQ(TiledCell(c.word), c.cell) << std::hex << c.word;
}

TEST(TiledText, XmlTextEscapesMarkupAndReplacesWhatXmlCannotCarry) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"demo.rom", "demo.rom"},
      {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;"},
      {"t\tn\nr\r", "t&#9;n&#10;r&#13;"},
      {std::string("nul\0x\x01\x1F", 7), "nul\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE"},  // UTF-8 stays
      {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD"},              // no UTF-8; cut short
      {"\xC0\xAF\xED\xA0\x80", std::string(15, '\0')},     // overlong; a surrogate: filled in below
  };
  for (const Case& c : cases) {
    std::string want = c.out;
    if (want == std::string(15, '\0')) {
      want.clear();
      for (int k = 0; k < 5; ++k) want += "\xEF\xBF\xBD";  // each byte of them on its own
    }
    EXPECT_EQ(XmlText(c.in), want) << c.in;
  }
}

TEST(TiledText, WorldPlacesTheMapsInAscendingOrderLeavingFailedOnesOut) {
  const std::string world = TiledWorldText({7, 2, 5}, {2, 7});
  const std::regex entry("\"fileName\": \"(Level_\\d+\\.tmx)\",\\s*\"height\": 512,\\s*\"width\": 16384,\\s*"
                         "\"x\": 0,\\s*\"y\": (\\d+)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(world.begin(), world.end(), entry); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str() + "@" + (*it)[2].str());
  }
  EXPECT_EQ(found, (std::vector<std::string>{"Level_02.tmx@0", "Level_07.tmx@1024"})) << world;
  EXPECT_NE(world.find("\"type\": \"world\""), std::string::npos);
  EXPECT_NE(TiledWorldText({3}, {}).find("\"maps\": []"), std::string::npos);
}

// The tile numbers of a layer, read back from the map's text.
std::vector<std::uint32_t> LayerCells(const std::string& tmx, const std::string& name) {
  const std::regex layer("name=\"" + name + "\" width=\"2048\" height=\"64\">\\s*<data encoding=\"base64\" "
                         "compression=\"zlib\">([A-Za-z0-9+/=]*)</data>");
  std::smatch match;
  if (!std::regex_search(tmx, match, layer)) {
    ADD_FAILURE() << "no layer " << name;
    return {};
  }
  const std::string text = match[1].str();
  Bytes packed;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    group = group << 6 | static_cast<std::uint32_t>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      packed.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  Bytes raw(2048 * 64 * 4);
  uLongf size = static_cast<uLongf>(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(size, raw.size());
  std::vector<std::uint32_t> cells(2048 * 64);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = raw[4 * i] | raw[4 * i + 1] << 8 | raw[4 * i + 2] << 16 | std::uint32_t{raw[4 * i + 3]} << 24;
  }
  return cells;
}

// A layout with a known word in known places: plane A's block 0x3C at block
// column 3, row 15 and plane B's block 0x11 at column 511, row 7.
TEST(TiledText, CellsGoToTheirPlanesPriorityLayerAndBlocksAreNamedWhereTheyStand) {
  TLevelData level;
  level.Layout.assign(0x7000, 0);
  auto setWord = [&](std::size_t definitions, int block, int word, std::uint16_t value) {
    StoreBE16(level.Layout.data() + definitions + 32 * std::size_t(block) + 2 * std::size_t(word), value);
  };
  setWord(0x0000, 0x3C, 5, 0x8000 | 0x2000 | 0x0800 | 0x0123);  // A, high, line 1, h flip: tile (1, 1) of the block
  setWord(0x2000, 0x11, 15, 0x1000 | 0x0042);                   // B, low, v flip: tile (3, 3)
  level.Layout[0x4000 + 16 * 3 + 15] = 0x3C;
  level.Layout[0x6000 + 8 * 511 + 7] = 0x11;
  const TResult<std::string> made = TiledMapText(level, 7, "x&y.bin");
  ASSERT_TRUE(made) << made.Cause();
  const std::string& tmx = *made;

  const std::size_t aCell = std::size_t(15 * 4 + 1) * 2048 + 3 * 4 + 1;
  const std::size_t bCell = std::size_t(7 * 4 + 3) * 2048 + 511 * 4 + 3;
  const auto aHigh = LayerCells(tmx, "PlaneA_High");
  const auto aLow = LayerCells(tmx, "PlaneA_Low");
  const auto bLow = LayerCells(tmx, "PlaneB_Low");
  const auto bHigh = LayerCells(tmx, "PlaneB_High");
  ASSERT_EQ(aHigh.size(), 2048u * 64);
  ASSERT_EQ(bLow.size(), 2048u * 64);
  EXPECT_EQ(aHigh[aCell], 0x80000000u | (1 + 512 + 0x123));
  EXPECT_EQ(aLow[aCell], 0u);
  EXPECT_EQ(bLow[bCell], 0x40000000u | (1 + 0x42));
  EXPECT_EQ(bHigh[bCell], 0u);
  // Every other cell of both planes is the zero word, low: tile 1 in the
  // low layers (plane B's lower half too), nothing in the high ones.
  EXPECT_EQ(std::count(aLow.begin(), aLow.end(), 1u), 2048 * 64 - 1);
  EXPECT_EQ(std::count(bLow.begin(), bLow.end(), 1u), 2048 * 64 - 1);
  EXPECT_EQ(std::count(aHigh.begin(), aHigh.end(), 0u), 2048 * 64 - 1);
  EXPECT_EQ(std::count(bHigh.begin(), bHigh.end(), 0u), 2048 * 64);

  EXPECT_NE(tmx.find("name=\"A 0x3C\" x=\"96\" y=\"480\" width=\"32\" height=\"32\""), std::string::npos);
  EXPECT_NE(tmx.find("name=\"B 0x11\" x=\"16352\" y=\"224\" width=\"32\" height=\"32\""), std::string::npos);
  EXPECT_NE(tmx.find("<objectgroup id=\"5\" name=\"Blocks\" visible=\"0\">"), std::string::npos);
  const std::regex object("<object id=");
  EXPECT_EQ(std::distance(std::sregex_iterator(tmx.begin(), tmx.end(), object), std::sregex_iterator()),
            512 * (16 + 8));
  EXPECT_NE(tmx.find("<property name=\"rom\" value=\"x&amp;y.bin\"/>"), std::string::npos);
  EXPECT_NE(tmx.find("<property name=\"level\" type=\"int\" value=\"7\"/>"), std::string::npos);
  EXPECT_NE(tmx.find("<image source=\"Level_07_Tileset.png\" width=\"256\" height=\"256\"/>"), std::string::npos);
}

// ---- with Tiled ----

// A program of the Debian package `tiled`.
std::optional<std::string> TiledProgram(const std::string& name) { return testsupport::PackageProgram(name, "tiled"); }

// Tiled's programs without a display.
testing::TRunResult RunTiled(const std::string& program, std::vector<std::string> args, const fs::path& cwd) {
  args.insert(args.begin(), {"QT_QPA_PLATFORM=offscreen", program});
  return testing::RunProgram("/usr/bin/env", args, cwd.string());
}

// A picture as 8-bit red, green, blue and alpha from the low byte up, with
// transparent pixels as 0 (they compare by alpha alone): tmxrasterizer's
// 8-bit RGBA, the maps' 16-bit RGBA (each sample its byte twice) and
// palette pictures.
struct TPixels {
  std::uint32_t Width = 0, Height = 0;
  std::vector<std::uint32_t> Values;
};

TPixels ReadPixels(const fs::path& path) {
  const Bytes file = testsupport::ReadFileBytes(path.string());
  const testsupport::TDecodedPng png = testsupport::DecodePng(file);
  EXPECT_TRUE(png.Ok) << path << ": " << png.Error;
  Bytes transparency;
  for (const auto& frame : testsupport::ReadChunkFrames(file).Frames)
    if (frame.Type == "tRNS") transparency = frame.Data;
  TPixels pixels{png.Width, png.Height, {}};
  pixels.Values.reserve(std::size_t{png.Width} * png.Height);
  if (png.ColorType != 3 && png.ColorType != 6) {
    ADD_FAILURE() << path << ": colour type " << png.ColorType;
    return pixels;
  }
  for (std::uint32_t y = 0; y < png.Height; ++y) {
    const std::uint8_t* row = png.Rows[y].data();
    for (std::uint32_t x = 0; x < png.Width; ++x) {
      std::uint32_t pixel = 0;
      if (png.ColorType == 3) {
        const unsigned index = png.BitDepth == 8 ? row[x] : png.Sample(x, y, 0);
        pixel = (index < png.Palette.size() ? png.Palette[index] : 0xDEADBEEF) & 0xFFFFFFu;
        pixel |= (index < transparency.size() ? transparency[index] : 255u) << 24;
      } else {
        // A sample's first byte: all of an 8-bit one, the high byte of a
        // 16-bit one.
        const std::size_t step = png.BitDepth / 8;
        const std::uint8_t* sample = row + 4 * step * x;
        for (std::size_t channel = 0; channel < 4; ++channel) pixel |= std::uint32_t{sample[channel * step]} << (8 * channel);
      }
      pixels.Values.push_back((pixel >> 24) == 0 ? 0 : pixel);
    }
  }
  return pixels;
}

void ExpectSamePixels(const TPixels& got, const TPixels& want, const std::string& what) {
  ASSERT_EQ(got.Width, want.Width) << what;
  ASSERT_EQ(got.Height, want.Height) << what;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < got.Values.size(); ++i) {
    if (got.Values[i] == want.Values[i]) continue;
    if (differ++ == 0) {
      ADD_FAILURE() << what << ": pixel " << i % got.Width << ", " << i / got.Width << std::hex << " is "
                    << got.Values[i] << ", the picture has " << want.Values[i];
    }
  }
  EXPECT_EQ(differ, 0u) << what << ": pixels that differ";
}

// The pictures of `below` under those of `above`, as one picture.
TPixels Stacked(const std::vector<TPixels>& pictures) {
  TPixels all{pictures.front().Width, 0, {}};
  for (const TPixels& picture : pictures) {
    all.Height += picture.Height;
    all.Values.insert(all.Values.end(), picture.Values.begin(), picture.Values.end());
  }
  return all;
}

const std::vector<std::string> kLayers = {"PlaneB_Low", "PlaneA_Low", "PlaneB_High", "PlaneA_High"};
const std::vector<std::string> kLayerPictures = {"Level_07_PlaneB_Low.png", "Level_07_PlaneA_Low.png",
                                                 "Level_07_PlaneB_High.png", "Level_07_PlaneA_High.png"};

class TiledMap : public ::testing::Test {
 protected:
  testing::TRunResult Zarquex(const std::vector<std::string>& args) {
    const testing::TRunResult r = sandbox_.Run(args);
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r;
  }
  // tmxrasterizer's picture of `file` (a map or a world) with `options`.
  TPixels Rasterized(const std::string& file, std::vector<std::string> options) {
    const std::optional<std::string> program = TiledProgram("tmxrasterizer");
    if (!program) return {};
    options.insert(options.end(), {file, "rasterized.png"});
    const testing::TRunResult r = RunTiled(*program, options, Work());
    EXPECT_EQ(r.Status, 0) << r.Err;
    TPixels pixels = ReadPixels(Work() / "rasterized.png");
    fs::remove(Work() / "rasterized.png");
    return pixels;
  }
  // The names of the layers that Tiled itself reads from the map.
  std::vector<std::string> LayersTiledLoads(const std::string& map) {
    const std::optional<std::string> program = TiledProgram("tiled");
    if (!program) return {};
    const testing::TRunResult r = RunTiled(*program, {"--export-map", "json", map, "exported.json"}, Work());
    EXPECT_EQ(r.Status, 0) << r.Err;
    exported_ = testsupport::ReadFileText((Work() / "exported.json").string());
    std::vector<std::string> names;
    const std::regex name("\"name\":\\s*\"(Plane[AB]_(Low|High)|Blocks)\"");
    for (auto it = std::sregex_iterator(exported_.begin(), exported_.end(), name); it != std::sregex_iterator(); ++it)
      names.push_back((*it)[1].str());
    return names;
  }
  // Level 7's four layer pictures, into the work directory.
  void DrawLayerPictures(const std::string& rom, const std::vector<std::string>& extra = {}) {
    for (const char* plane : {"A", "B"}) {
      for (const char* priority : {"low", "high"}) {
        std::vector<std::string> args{"-q", "-o", ".", "--priority", priority};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {rom, "7", plane});
        Zarquex(args);
      }
    }
  }
  fs::path Work() const { return sandbox_.Work(); }

  testing::TProgramSandbox sandbox_;
  std::string exported_;  // of the last LayersTiledLoads
};

// Random words in both planes: every combination of the flips, palette
// lines 0 and 1 and both priorities, on random patterns (so none is its
// own mirror image) and a palette with black at indices other than 0.
// The block maps use 16 blocks of each plane, so the pictures compress in
// a moment. Palette pictures, to have the tileset as one too.
TEST_F(TiledMap, TiledDrawsARandomLevelAsTheCompositeAndEachLayerAsItsPriorityPicture) {
  Bytes layout = testsupport::RandomBytes(0x7000, 32);
  for (std::size_t i = 0x4000; i < layout.size(); ++i) layout[i] &= 0x0F;
  const Bytes patterns = testsupport::RandomBytes(512 * 32, 33);
  std::array<std::uint16_t, 64> colours{};
  const Bytes words = testsupport::RandomBytes(128, 34);
  for (std::size_t i = 0; i < 64; ++i) colours[i] = static_cast<std::uint16_t>(words[2 * i] << 8 | words[2 * i + 1]);
  for (const std::size_t black : {3u, 20u}) colours[black] = 0xF111;  // black through ignored bits
  // The combinations the map shows (its 16 blocks of each plane), each seen.
  for (const std::size_t definitions : {0x0000u, 0x2000u}) {
    std::array<bool, 16> seen{};
    for (std::size_t w = 0; w < 16 * 16; ++w) {
      const std::uint16_t word = ReadBE16(layout, definitions + 2 * w);
      seen[(word >> 15) << 3 | ((word >> 13) & 1) << 2 | ((word >> 11) & 3)] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 16) << "plane at " << definitions;
  }
  TRomBuilder rom;
  rom.SetLevel(7, layout, patterns, colours);
  ASSERT_TRUE(testsupport::WriteFileContents((Work() / "rom.bin").string(), rom.Build()));

  Zarquex({"--tiled", "--indexed", "-q", "-o", ".", "rom.bin", "7", "AB"});
  for (const char* file : {"Level_07.tmx", "Level_07_Tileset.png", "Level_07_PlaneAB.png"})
    EXPECT_TRUE(fs::exists(Work() / file)) << file;
  DrawLayerPictures("rom.bin", {"--indexed"});

  ExpectSamePixels(Rasterized("Level_07.tmx", {}), ReadPixels(Work() / "Level_07_PlaneAB.png"), "the map");
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    ExpectSamePixels(Rasterized("Level_07.tmx", {"--show-layer", kLayers[k]}), ReadPixels(Work() / kLayerPictures[k]),
                     kLayers[k]);
  }
}

// The demo ROM's levels 2 and 7 in one run: level 7's map as its composite
// and its layers as its priority pictures, the world as the two composites
// one below the other (which holds level 2's map too), and Tiled's editor
// loads the map with its layers.
TEST_F(TiledMap, TiledDrawsTheDemoLevelsTheirLayersAndTheirWorld) {
  const std::string rom = ZARQUEX_DEMO_ROM;
  const testing::TRunResult r = Zarquex({"--all", "--levels", "7,2", "--tiled", "-o", ".", rom});
  for (const char* line : {"Level_02.tmx\n", "Level_07.tmx\n", "Levels.world\n"})
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << " in " << r.Out;
  DrawLayerPictures(rom);

  const TPixels level2 = ReadPixels(Work() / "Level_02_PlaneAB.png");
  const TPixels level7 = ReadPixels(Work() / "Level_07_PlaneAB.png");
  ExpectSamePixels(Rasterized("Level_07.tmx", {}), level7, "level 7");
  ExpectSamePixels(Rasterized("Levels.world", {}), Stacked({level2, level7}), "the world");
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    ExpectSamePixels(Rasterized("Level_07.tmx", {"--show-layer", kLayers[k]}), ReadPixels(Work() / kLayerPictures[k]),
                     kLayers[k]);
  }

  std::vector<std::string> loaded = LayersTiledLoads("Level_07.tmx");
  EXPECT_EQ(loaded, (std::vector<std::string>{"PlaneB_Low", "PlaneA_Low", "PlaneB_High", "PlaneA_High", "Blocks"}))
      << exported_;
  EXPECT_NE(exported_.find("\"A 0x"), std::string::npos) << "the blocks' names";
}

// What XML cannot take in the ROM's name reaches Tiled's editor as text.
TEST_F(TiledMap, TiledReadsTheRomsNameWithMarkupAndControlCharacters) {
  const std::string name = "a&b<c>\"d'\x01.bin";
  ASSERT_TRUE(fs::copy_file(ZARQUEX_DEMO_ROM, Work() / name));
  Zarquex({"--tiled", "-q", "-o", ".", name, "3", "B"});
  EXPECT_EQ(LayersTiledLoads("Level_03.tmx").size(), 5u) << exported_;
  EXPECT_NE(exported_.find("a&b<c>\\\"d'\\ufffd.bin"), std::string::npos) << exported_;
}

// A map that cannot be saved fails the run with one line naming it; the
// pictures are saved as ever, and the world leaves the level's place empty.
TEST_F(TiledMap, AMapThatCannotBeSavedFailsTheRunNamingIt) {
  const std::string rom = ZARQUEX_DEMO_ROM;
  fs::create_directory(Work() / "Level_05.tmx");
  testing::TRunResult r = sandbox_.Run({"--tiled", "-q", "-o", ".", rom, "5", "A"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
  EXPECT_NE(r.Err.find("Level_05.tmx"), std::string::npos) << r.Err;
  EXPECT_TRUE(fs::exists(Work() / "Level_05_PlaneA.png"));
  EXPECT_TRUE(fs::exists(Work() / "Level_05_Tileset.png"));

  r = sandbox_.Run({"--all", "--levels", "5,4,6", "--tiled", "-q", "-o", ".", rom});
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Err.find("Level_05.tmx"), std::string::npos) << r.Err;
  const std::string world = testsupport::ReadFileText((Work() / "Levels.world").string());
  EXPECT_NE(world.find("\"Level_04.tmx\",\n            \"height\": 512,\n            \"width\": 16384,\n"
                       "            \"x\": 0,\n            \"y\": 0\n"),
            std::string::npos)
      << world;
  EXPECT_NE(world.find("\"Level_06.tmx\",\n            \"height\": 512,\n            \"width\": 16384,\n"
                       "            \"x\": 0,\n            \"y\": 1024\n"),
            std::string::npos)
      << world;
  EXPECT_EQ(world.find("Level_05"), std::string::npos) << world;
}

// Where the program's folder refuses files, the map goes with its tileset
// and the picture into the current directory, so that its reference to the
// tileset still holds.
TEST_F(TiledMap, TheMapFollowsItsTilesetIntoTheCurrentDirectory) {
  using fs::perms;
  ASSERT_TRUE(fs::copy_file(ZARQUEX_DEMO_ROM, Work() / "demo.rom"));
  fs::permissions(Work() / "demo.rom", perms::owner_read | perms::group_read | perms::others_read);
  fs::permissions(sandbox_.Bin(), perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                      perms::others_read | perms::others_exec);
  fs::permissions(Work(), perms::all);
  struct TRestore {  // so that the sandbox can be removed afterwards
    fs::path Bin;
    ~TRestore() { fs::permissions(Bin, fs::perms::owner_all, fs::perm_options::add); }
  } restore{sandbox_.Bin()};

  const testing::TRunResult r = sandbox_.Run({"--tiled", "-q", "demo.rom", "4", "B"}, testing::TRunAs::Unprivileged);
  if (r.Status == testing::kCannotRunUnprivileged) GTEST_SKIP() << "cannot start the program as an unprivileged user";
  EXPECT_EQ(r.Status, 0) << r.Err;
  EXPECT_EQ(testsupport::NamesIn(sandbox_.Bin()), std::vector<std::string>{"zarquex"});
  EXPECT_EQ(testsupport::NamesIn(Work()), (std::vector<std::string>{"Level_04.tmx", "Level_04_PlaneB.png",
                                                                    "Level_04_Tileset.png", "demo.rom"}));
  // One line for each file that went elsewhere, the map's going with them.
  EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 2) << r.Err;
  EXPECT_NE(r.Err.find((Work() / "Level_04_Tileset.png").string()), std::string::npos) << r.Err;
}

}  // namespace
}  // namespace zarquex
