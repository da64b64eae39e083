// Reading edited maps back, on small fixtures: the layer data in each of
// Tiled's forms, the map and its tileset from TMX and JSON, worlds, and the
// cells as name-table words with the refusals that name their cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "map_fixture.h"
#include "tests/support/bytes.h"
#include "tiled/layer_data.h"
#include "tiled/map_cells.h"
#include "tiled/map_reader.h"

namespace zarquex {
namespace {

using testsupport::TLayerForm;
using testsupport::TMapFixture;
using testsupport::TMemoryFiles;

// Joins the findings one to a line, so that a failed check prints what the reader did say.
std::string AllOf(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) all += text + "\n";
  return all;
}

// Tells that at least one text holds the part, not how many do; tests that care about the number
// check the count as well.
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// ---- layer data ----

TEST(LayerData, CsvTakesTiledsRowsAndRefusesAnythingElse) {
  struct Case {
    const char* text;
    std::size_t count;
    std::vector<std::uint32_t> cells;  // empty: a failure
  };
  // The rows go to the edges of 32 bits: 4294967295 is the largest value and must pass, one more
  // must fail instead of wrapping to 0. 2147483649 has the top bit set, as a flipped tile has, so
  // a signed parse would not do. Too few and too many numbers both fail, while one comma after the
  // last number is let through.
  const Case cases[] = {
      {"1,2,3", 3, {1, 2, 3}},
      {"\n1,2,\n3\n", 3, {1, 2, 3}},  // Tiled's: rows on lines, a comma ending each but the last
      {" 1 , 2 ,3,", 3, {1, 2, 3}},
      {"4294967295,0,2147483649", 3, {4294967295u, 0, 2147483649u}},
      {"4294967296,0,0", 3, {}},
      {"1,2", 3, {}},
      {"1,2,3,4", 3, {}},
      {"1,,3", 3, {}},
      {"1;2;3", 3, {}},
      {"-1,2,3", 3, {}},
      {"1,2,3x", 3, {}},
  };
  for (const Case& c : cases) {
    const TResult<std::vector<std::uint32_t>> cells = CsvCells(c.text, c.count);
    // An empty list can stand for failure because each row that succeeds holds three cells.
    if (c.cells.empty()) {
      EXPECT_FALSE(cells) << c.text;
    } else {
      // Stops the test here on failure, as the next line reads the value.
      ASSERT_TRUE(cells) << c.text << ": " << cells.Cause();
      EXPECT_EQ(*cells, c.cells) << c.text;
    }
  }
}

// Covers groups of one, two and three bytes, the layouts that are let through and the texts that
// are refused.
TEST(LayerData, Base64OfTheStandardsExamplesWithWhiteSpaceAndWithoutPadding) {
  struct Case {
    const char* text;
    std::string bytes;
    bool ok;
  };
  // "//79" uses the last digit of the alphabet: 63, 63, 59, 61 are the bits of FF FE FD. Among the
  // refused, "Z" carries six bits, less than a byte; "Zg=a" has a digit after padding; "Zg===" has
  // one padding sign too many; and '-' and '_' belong to the URL alphabet, not to this one.
  const Case cases[] = {
      {"", "", true},           {"Zg==", "f", true},          {"Zm8=", "fo", true},   {"Zm9v", "foo", true},
      {"Zm9vYg==", "foob", true}, {"Zm9vYmE=", "fooba", true}, {"Zm9vYmFy", "foobar", true},
      {"\n   Zm9v\r\n YmFy\n  ", "foobar", true},  // as Tiled's TMX lays it out
      {"Zm9vYg", "foob", true},                     // padding left off
      {"//79", "\xFF\xFE\xFD", true},
      {"Z", "", false},  {"Zg=a", "", false}, {"Zg===", "", false}, {"Zm9v!", "", false}, {"Zm9v-_", "", false},
  };
  for (const Case& c : cases) {
    const TResult<std::vector<std::uint8_t>> bytes = Base64Bytes(c.text);
    ASSERT_EQ(bytes.Ok(), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes) << c.text;
    }
  }
}

// Plain Base64 is among them although it packs nothing, so loops must skip it where they need a
// compressed stream. Zstd joins when the reader can unpack it.
std::vector<TLayerForm> PackedForms() {
  std::vector<TLayerForm> forms{TLayerForm::Base64, TLayerForm::Zlib, TLayerForm::Gzip};
  if (ZstdLayersReadable()) forms.push_back(TLayerForm::Zstd);
  return forms;
}

// The names are those Base64Cells takes, with "" for data that is not compressed.
const char* CompressionOf(TLayerForm form) {
  switch (form) {
    case TLayerForm::Zlib: return "zlib";
    case TLayerForm::Gzip: return "gzip";
    case TLayerForm::Zstd: return "zstd";
    default: return "";
  }
}

// Packs with the fixture's own writer and unpacks with the reader, then gives the reader a wrong
// cell count, a stream far too large, a cut one and one with bytes behind it.
TEST(LayerData, EachCompressionGivesBackItsCellsAndNoMoreThanTheLayerHolds) {
  const std::vector<std::uint32_t> cells = testsupport::RandomWords(1000, 42);
  const std::vector<std::uint32_t> zeros(4u << 20, 0);  // 16 MiB of cells packed into a few KiB
  for (const TLayerForm form : PackedForms()) {
    const char* compression = CompressionOf(form);
    const std::string text = testsupport::LayerData(cells, form);
    const TResult<std::vector<std::uint32_t>> back = Base64Cells(text, compression, cells.size());
    ASSERT_TRUE(back) << compression << ": " << back.Cause();
    EXPECT_EQ(*back, cells) << compression;

    // The count passed in is what the layer should hold, so data one cell short of it must fail.
    EXPECT_FALSE(Base64Cells(text, compression, cells.size() + 1)) << compression << ": fewer cells than the layer";
    // The other side: one cell more than the layer holds is refused as well, not dropped in
    // silence.
    const TResult<std::vector<std::uint32_t>> more = Base64Cells(text, compression, cells.size() - 1);
    ASSERT_FALSE(more) << compression;
    EXPECT_NE(more.Cause().find("cells"), std::string::npos) << more.Cause();
    // What follows is about the packed stream, which plain Base64 does not have.
    if (form == TLayerForm::Base64) continue;

    // The stream unpacks to 4194304 cells while the layer is said to hold far fewer. The cause has
    // to speak of too many cells, which tells this refusal from one for a damaged stream.
    const TResult<std::vector<std::uint32_t>> bomb =
        Base64Cells(testsupport::LayerData(zeros, form), compression, cells.size());
    ASSERT_FALSE(bomb) << compression;
    EXPECT_NE(bomb.Cause().find("more cells than the layer"), std::string::npos) << bomb.Cause();

    // Cut short, and with bytes after the end of the packed stream.
    std::vector<std::uint8_t> packed = testsupport::Packed(
        std::span(reinterpret_cast<const std::uint8_t*>(cells.data()), 4 * cells.size()), form);
    // Five bytes reach past zlib's four-byte checksum into the data itself, but stay within gzip's
    // eight-byte trailer. So for gzip all the cells could still be unpacked, and the missing end
    // alone must be enough to refuse it.
    const std::vector<std::uint8_t> cut(packed.begin(), packed.end() - 5);
    EXPECT_FALSE(Base64Cells(testsupport::Base64Text(cut), compression, cells.size())) << compression << " cut short";
    // The stream before these bytes is whole and gives the right cells, so the refusal can come
    // just from noticing what is left over.
    packed.insert(packed.end(), {1, 2, 3, 4});
    EXPECT_FALSE(Base64Cells(testsupport::Base64Text(packed), compression, cells.size())) << compression << " + bytes";
  }
}

// "AAAA" is valid Base64 for three zero bytes, so the text itself gives no reason to fail before
// the compression is looked at.
TEST(LayerData, CompressionsTiledDoesNotWriteAreRefusedByName) {
  const TResult<std::vector<std::uint32_t>> lz4 = Base64Cells("AAAA", "lz4", 1);
  ASSERT_FALSE(lz4);
  EXPECT_NE(lz4.Cause().find("'lz4'"), std::string::npos) << lz4.Cause();
  // In a build without the library the cause must say so, since zstd is a form Tiled does write
  // and the user's map is not at fault.
  if (!ZstdLayersReadable()) {
    const TResult<std::vector<std::uint32_t>> zstd = Base64Cells("AAAA", "zstd", 1);
    ASSERT_FALSE(zstd);
    EXPECT_NE(zstd.Cause().find("without libzstd"), std::string::npos) << zstd.Cause();
  }
}

// ---- maps ----

struct TRead {
  // Keeps the maps together with what was said about them, as a refused map shows up as an absent
  // map and a refusal text.
  std::vector<TTiledMap> Maps;
  TMapFindings Findings;
};

// Has the reader fetch its files through TMemoryFiles. A path the reader builds must therefore
// equal the text given to Add, letter for letter.
TRead Read(const TMemoryFiles& files, const std::string& path) {
  TRead read;
  read.Maps = ReadTiledMaps(path, read.Findings, [&](const std::string& p) { return files.Load(p); });
  return read;
}

// Cells in every layer, a user's layers beside them and the layers out of
// order: each form of TMX and JSON gives the same map.
TEST(TiledMapReader, ReadsTheFourLayersByNameInEveryFormLeavingBlocksOutAndNotingOtherLayers) {
  TMapFixture fixture;
  // The order differs from that of kTiledLayerNames, and a foreign layer sits in the middle, so a
  // reader going by position would fail.
  fixture.Layers = {"PlaneA_High", "PlaneB_Low", "Sketch", "PlaneA_Low", "PlaneB_High"};
  fixture.Set("PlaneB_Low", 0, 0, 7);
  // The last column and row of the map, with the horizontal flip bit set: the flags must come
  // through reading unchanged.
  fixture.Set("PlaneA_Low", 2047, 63, 0x80000000u | 600);
  fixture.Set("PlaneB_High", 5, 31, 0x40000000u | 1024);
  fixture.Set("PlaneA_High", 1234, 10, 0xC0000001u);
  fixture.Set("Sketch", 1, 1, 99);
  // Added to the default Blocks group, so both writers produce one extra layer that earns a note
  // and one that does not.
  fixture.TmxExtra += "<imagelayer id=\"9\" name=\"Reference\"/>";
  fixture.JsonExtra += ",{\"type\":\"imagelayer\",\"name\":\"Reference\"}";

  struct Variant {
    std::string name;
    // Holds Tmx or Tmj, so one loop body can check both writers.
    std::function<std::string(const TMapFixture&)> write;
    TLayerForm form;
  };
  std::vector<Variant> variants;
  for (const TLayerForm form : {TLayerForm::Csv, TLayerForm::Base64, TLayerForm::Zlib, TLayerForm::Gzip,
                                TLayerForm::Zstd, TLayerForm::XmlTiles}) {
    // The fixture's writer may throw for this form, and the reader could not unpack it.
    if (form == TLayerForm::Zstd && !ZstdLayersReadable()) continue;
    variants.push_back({"maps/Level_07.tmx", testsupport::Tmx, form});
    // Tmj writes XmlTiles just as it writes Csv, so a JSON variant of it would repeat a test. With
    // zstd there are 11 variants, without it 9.
    if (form != TLayerForm::XmlTiles) variants.push_back({"maps/Level_07.tmj", testsupport::Tmj, form});
  }
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name + " form " + std::to_string(static_cast<int>(variant.form)));
    // The cells stay as set above; just the way they are written changes from one variant to the
    // next.
    fixture.Form = variant.form;
    TMemoryFiles files;
    files.Add(variant.name, variant.write(fixture));
    const TRead read = Read(files, variant.name);
    // The checks below index Maps[0], so a refused map has to end the test here, with the refusals
    // printed.
    ASSERT_EQ(read.Findings.RefusalCount(), 0u) << AllOf(read.Findings.Refusals());
    ASSERT_EQ(read.Maps.size(), 1u);
    const TTiledMap& map = read.Maps[0];
    EXPECT_EQ(map.Path, variant.name);
    EXPECT_EQ(map.Level, 7);
    EXPECT_EQ(map.Tileset.FirstGid, 1u);
    EXPECT_EQ(map.Tileset.TileCount, 1024u);
    EXPECT_EQ(map.Tileset.Name, "Level_07");
    EXPECT_EQ(map.Tileset.ImagePath, "maps/Level_07_Tileset.png");
    EXPECT_EQ(map.Tileset.SourcePath, "");
    for (std::size_t k = 0; k < kTiledLayerNames.size(); ++k) {
      // The reader's layer k belongs to name k of kTiledLayerNames, whatever the order in the
      // file. All four layers were set above, so this lookup finds full grids.
      const std::vector<std::uint32_t>& want = fixture.Cells[std::string(kTiledLayerNames[k])];
      EXPECT_EQ(map.Layers[k], want) << kTiledLayerNames[k];
    }
    // One note for each layer of the user's; none for Blocks.
    EXPECT_EQ(read.Findings.NoteCount(), 2u) << AllOf(read.Findings.Notes());
    // The name is cut before its last letter so that it fits both .tmx and .tmj.
    EXPECT_TRUE(Contains(read.Findings.Notes(), "'maps/Level_07.tm")) << AllOf(read.Findings.Notes());
    EXPECT_TRUE(Contains(read.Findings.Notes(), "layer 'Sketch'"));
    EXPECT_TRUE(Contains(read.Findings.Notes(), "layer 'Reference'"));
  }
}

// An external tileset is read from beside the map, and its picture from
// beside the tileset.
TEST(TiledMapReader, FollowsAnExternalTilesetAndResolvesItsPicture) {
  const std::string tsx =
      "<?xml version=\"1.0\"?><tileset version=\"1.8\" name=\"Level_07\" tilewidth=\"8\" tileheight=\"8\" "
      "tilecount=\"1024\" columns=\"32\"><image source=\"art/Level_07_Tileset.png\" width=\"256\" height=\"256\"/>"
      "</tileset>";
  // States no tile count, so it has to come from the picture: 256 x 128 pixels are 32 x 16 tiles
  // of 8 x 8, which is 512.
  const std::string tsj = "{\"type\":\"tileset\",\"name\":\"Level_07\",\"tilewidth\":8,\"tileheight\":8,"
                          "\"imagewidth\":256,\"imageheight\":128,\"image\":\"art/Level_07_Tileset.png\"}";
  struct Case {
    std::string tileset;   // its file's text
    std::uint32_t count;  // stated, or from the picture's size
  };
  // As Tiled saves a tileset whose picture it could not load.
  std::string tsxCountZero = tsx;
  // The numbers 16 and 12 are the lengths of the texts replaced, so they change with them. A count
  // of 0 must be treated as not stated: 256 x 64 pixels give 32 x 8 = 256 tiles.
  tsxCountZero.replace(tsxCountZero.find("tilecount=\"1024\""), 16, "tilecount=\"0\"");
  tsxCountZero.replace(tsxCountZero.find("height=\"256\""), 12, "height=\"64\"");
  for (const Case& c : {Case{tsx, 1024}, Case{tsj, 512}, Case{tsxCountZero, 256}}) {
    TMapFixture fixture;
    fixture.TmxTilesets = "<tileset firstgid=\"3\" source=\"../sets/level.tsx\"/>";
    fixture.JsonTilesets = "[{\"firstgid\":3,\"source\":\"../sets/level.tsx\"}]";
    for (const bool json : {false, true}) {
      TMemoryFiles files;
      // The JSON map goes under a .tmx name, and the JSON tileset below under .tsx: the form has
      // to be told from the content, not from the ending.
      files.Add("maps/Level_07.tmx", json ? testsupport::Tmj(fixture) : testsupport::Tmx(fixture));
      // The key holds the ".." as it stands, because the reader joins the folder and the name
      // without shortening the path.
      files.Add("maps/../sets/level.tsx", c.tileset);
      const TRead read = Read(files, "maps/Level_07.tmx");
      ASSERT_EQ(read.Findings.RefusalCount(), 0u) << AllOf(read.Findings.Refusals());
      ASSERT_EQ(read.Maps.size(), 1u);
      const TTiledTileset& tileset = read.Maps[0].Tileset;
      // The first tile number stands in the map, not in the tileset's file, so it must be kept
      // when the rest is read from there.
      EXPECT_EQ(tileset.FirstGid, 3u);
      EXPECT_EQ(tileset.TileCount, c.count);
      EXPECT_EQ(tileset.SourcePath, "maps/../sets/level.tsx");
      // The picture's name starts from the tileset's folder, two steps away from the map; taking
      // the map's folder would give maps/art.
      EXPECT_EQ(tileset.ImagePath, "maps/../sets/art/Level_07_Tileset.png");
    }
  }

  // A tileset file that cannot be loaded costs the whole map, and the refusal carries the loader's
  // own cause.
  TMapFixture fixture;
  fixture.TmxTilesets = "<tileset firstgid=\"1\" source=\"gone.tsx\"/>";
  TMemoryFiles files;
  files.Add("Level_07.tmx", testsupport::Tmx(fixture));
  const TRead read = Read(files, "Level_07.tmx");
  EXPECT_TRUE(read.Maps.empty());
  EXPECT_TRUE(Contains(read.Findings.Refusals(), "cannot read its tileset 'gone.tsx': No such file"))
      << AllOf(read.Findings.Refusals());
}

// Each way a file can fail to be the level's map, refused by what is wrong,
// from TMX and from JSON alike.
TEST(TiledMapReader, RefusesAMapThatIsNotTheLevelsSayingWhy) {
  struct Case {
    // Changes one thing in a fixture that would otherwise be accepted, so the refusal can be put
    // down to that change.
    std::function<void(TMapFixture&)> change;
    std::string refusal;
  };
  // Where a change cannot be made through a shared field, it is made in both the TMX and the JSON
  // text, or one of the two runs would meet a good map. The offset rows name PlaneB_Low because
  // LayerAttributes go to the first layer, and 256 is the first number past the range for a level.
  const Case cases[] = {
      {[](TMapFixture& m) { m.Width = 2047; }, "a map of 2047 x 64 cells; the level's is 2048 x 64"},
      {[](TMapFixture& m) { m.Height = 32; }, "a map of 2048 x 32 cells"},
      {[](TMapFixture& m) { m.TileWidth = 16; }, "a map of tiles of 16 x 8 pixels; the level's are 8 x 8"},
      {[](TMapFixture& m) { m.Infinite = true; }, "an infinite map"},
      {[](TMapFixture& m) { m.Layers.erase(m.Layers.begin() + 2); }, "no layer PlaneB_High, one of the level's four"},
      {[](TMapFixture& m) { m.Layers.push_back("PlaneA_Low"); }, "two layers named PlaneA_Low"},
      {[](TMapFixture& m) {
         // Takes the last tile layer, PlaneA_High, away and puts an object layer of that name in
         // its place, so the name is found but its kind is wrong.
         m.Layers.pop_back();
         m.TmxExtra += "<objectgroup id=\"8\" name=\"PlaneA_High\"/>";
         m.JsonExtra += ",{\"type\":\"objectgroup\",\"name\":\"PlaneA_High\",\"objects\":[]}";
       },
       "the layer PlaneA_High is an object layer, not a tile layer"},
      {[](TMapFixture& m) { m.LayerAttributes = {"offsetx=\"8\"", "\"offsetx\":8"}; },
       "the layer PlaneB_Low is drawn moved by an offset"},
      {[](TMapFixture& m) { m.LayerAttributes = {"offsety=\"-0.5\"", "\"offsety\":-0.5"}; },
       "the layer PlaneB_Low is drawn moved by an offset"},
      {[](TMapFixture& m) { m.Level.reset(); }, "no property level"},
      {[](TMapFixture& m) { m.Level = "256"; }, "the property level is '256', not a level number from 0 to 255"},
      {[](TMapFixture& m) {
         m.TmxTilesets = "";
         m.JsonTilesets = "[]";
       },
       "a map without a tileset"},
      {[](TMapFixture& m) {
         m.TmxTilesets = "<tileset firstgid=\"1\" name=\"Big\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"256\"/>";
         m.JsonTilesets = "[{\"firstgid\":1,\"name\":\"Big\",\"tilewidth\":16,\"tileheight\":16,\"tilecount\":256}]";
       },
       "its tileset 'Big' has tiles of 16 x 16 pixels"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps changes from adding up. No cells are set, so the layers
    // are written at the changed size and agree with the map's stated size.
    TMapFixture fixture;
    c.change(fixture);
    for (const bool json : {false, true}) {
      TMemoryFiles files;
      files.Add("Level_07.tmx", json ? testsupport::Tmj(fixture) : testsupport::Tmx(fixture));
      const TRead read = Read(files, "Level_07.tmx");
      EXPECT_TRUE(read.Maps.empty()) << c.refusal;
      // The text starts with the file's name, which a user reading several maps needs in order to
      // find the bad one.
      EXPECT_TRUE(Contains(read.Findings.Refusals(), "'Level_07.tmx': " + c.refusal))
          << (json ? "JSON: " : "TMX: ") << AllOf(read.Findings.Refusals());
    }
  }
}

// Whatever the content is, the answer must be the same plain refusal, not a parser's error.
TEST(TiledMapReader, RefusesWhatIsNoMap) {
  // The texts fail at different depths: nothing at all, plain words, bytes of a picture, XML with
  // another root, XML cut inside its tag, JSON without the map type, JSON cut short, and JSON that
  // is not an object.
  const std::string texts[] = {"",
                               "hello",
                               "\x89PNG\r\n",
                               "<?xml version=\"1.0\"?><tileset name=\"x\"/>",
                               "<map width=\"2048\"",
                               "{}",
                               "{\"type\":\"tileset\"}",
                               "{\"type\":\"map\",",
                               "[1,2,3]"};
  for (const std::string& text : texts) {
    TMemoryFiles files;
    files.Add("x.tmx", text);
    const TRead read = Read(files, "x.tmx");
    EXPECT_TRUE(read.Maps.empty()) << text;
    EXPECT_TRUE(Contains(read.Findings.Refusals(), "'x.tmx': no Tiled map")) << text << ": "
                                                                              << AllOf(read.Findings.Refusals());
  }
  // A file that cannot be loaded is told apart from one that is no map: the refusal says "cannot
  // read" and why.
  const TRead missing = Read(TMemoryFiles{}, "Level_09.tmx");
  EXPECT_TRUE(Contains(missing.Findings.Refusals(), "cannot read 'Level_09.tmx': No such file"));
}

// A layer whose data holds other than the layer's cells, in each form.
TEST(TiledMapReader, RefusesALayerWhoseDataDoesNotHoldItsCells) {
  // One form for each way the data is written: numbers, a packed stream and tile elements.
  for (const TLayerForm form : {TLayerForm::Csv, TLayerForm::Zlib, TLayerForm::XmlTiles}) {
    TMapFixture fixture;
    fixture.Form = form;
    std::string tmx = testsupport::Tmx(fixture);
    // PlaneA_Low's data a cell short.
    const std::size_t layer = tmx.find("name=\"PlaneA_Low\"");
    // Starts from the layer's name to find its own data element, then goes past the end of the
    // opening tag. The tag stays in place, so its encoding still fits the new data.
    const std::size_t start = tmx.find('>', tmx.find("<data", layer)) + 1;
    const std::size_t end = tmx.find("</data>", start);
    // One cell short is the smallest error there can be, and the packed stream itself is whole, so
    // the count alone gives it away.
    const std::vector<std::uint32_t> cells(kTiledMapCells - 1, 0);
    tmx.replace(start, end - start, testsupport::LayerData(cells, form));
    TMemoryFiles files;
    files.Add("Level_07.tmx", tmx);
    const TRead read = Read(files, "Level_07.tmx");
    EXPECT_TRUE(read.Maps.empty());
    // The check ends at "holds ", leaving open how the message goes on for each form.
    EXPECT_TRUE(Contains(read.Findings.Refusals(), "'Level_07.tmx': the layer PlaneA_Low holds "))
        << AllOf(read.Findings.Refusals());
  }
}

// The world names one TMX map next to it and one JSON map in a folder below, so each file's form
// and folder are worked out on their own.
TEST(TiledWorldReader, ReadsEachMapItNamesFromBesideTheWorld) {
  TMapFixture level2;
  level2.Level = "2";
  level2.Set("PlaneA_Low", 3, 4, 5);
  TMapFixture level7;
  // The level is left at the fixture's default, 7. Each map has a tile in a different layer, so
  // swapped maps would show in the checks.
  level7.Set("PlaneB_High", 6, 7, 8);
  TMemoryFiles files;
  files.Add("out/Level_02.tmx", testsupport::Tmx(level2));
  files.Add("out/sub/Level_07.tmj", testsupport::Tmj(level7));
  files.Add("out/Levels.world",
            "{\"maps\":[{\"fileName\":\"Level_02.tmx\",\"height\":512,\"width\":16384,\"x\":0,\"y\":0},"
            "{\"fileName\":\"sub/Level_07.tmj\",\"height\":512,\"width\":16384,\"x\":0,\"y\":512}],"
            "\"onlyShowAdjacentMaps\":false,\"type\":\"world\"}");
  const TRead read = Read(files, "out/Levels.world");
  ASSERT_EQ(read.Findings.RefusalCount(), 0u) << AllOf(read.Findings.Refusals());
  ASSERT_EQ(read.Maps.size(), 2u);
  // The maps come in the order the world lists them, and each path starts from the world's folder.
  EXPECT_EQ(read.Maps[0].Path, "out/Level_02.tmx");
  EXPECT_EQ(read.Maps[0].Level, 2);
  // Index 1 is PlaneA_Low and index 2, used below, is PlaneB_High.
  EXPECT_EQ(read.Maps[0].Layers[1], level2.Cells["PlaneA_Low"]);
  EXPECT_EQ(read.Maps[1].Path, "out/sub/Level_07.tmj");
  EXPECT_EQ(read.Maps[1].Level, 7);
  EXPECT_EQ(read.Maps[1].Layers[2], level7.Cells["PlaneB_High"]);
  // The picture lies beside the map in out/sub, not beside the world file that led to it.
  EXPECT_EQ(read.Maps[1].Tileset.ImagePath, "out/sub/Level_07_Tileset.png");
}

// Checks the refusal texts alone and says nothing of maps the reader may still return beside them.
TEST(TiledWorldReader, RefusesAWorldWithAMissingMapTwoMapsOfALevelOrNoMap) {
  TMapFixture level7;
  struct Case {
    std::string world;
    std::string refusal;
  };
  // The first row names a file that was not added; the second names two files that are both good
  // but hold the same level. The third names no map at all, and the last has an entry from which
  // no path can be made.
  const Case cases[] = {
      {"{\"maps\":[{\"fileName\":\"Level_07.tmx\"},{\"fileName\":\"Level_05.tmx\"}],\"type\":\"world\"}",
       "cannot read 'w/Level_05.tmx': No such file"},
      {"{\"maps\":[{\"fileName\":\"Level_07.tmx\"},{\"fileName\":\"again/Level_07.tmx\"}],\"type\":\"world\"}",
       "'w/again/Level_07.tmx': of level 7, as 'w/Level_07.tmx' is: one map per level"},
      {"{\"maps\":[],\"type\":\"world\"}", "'w/Levels.world': a world that names no map"},
      {"{\"maps\":[{\"x\":0}],\"type\":\"world\"}", "'w/Levels.world': a map of the world without a fileName"},
  };
  for (const Case& c : cases) {
    TMemoryFiles files;
    files.Add("w/Level_07.tmx", testsupport::Tmx(level7));
    // The same text under a second path: both copies are level 7, so it is their level, not a
    // fault in either, that makes them clash.
    files.Add("w/again/Level_07.tmx", testsupport::Tmx(level7));
    files.Add("w/Levels.world", c.world);
    const TRead read = Read(files, "w/Levels.world");
    EXPECT_TRUE(Contains(read.Findings.Refusals(), c.refusal)) << c.world << ": " << AllOf(read.Findings.Refusals());
  }
}

// Joining works on the text of the path: the folder part of the first file is kept and the name is
// put after it.
TEST(TiledPaths, ANameIsResolvedAgainstTheFolderOfTheFileThatNamesIt) {
  // Without a folder part the name stays as it is, with no "./" or slash before it.
  EXPECT_EQ(PathBeside("Level_07.tmx", "Level_07_Tileset.png"), "Level_07_Tileset.png");
  EXPECT_EQ(PathBeside("a/b/Level_07.tmx", "t.png"), "a/b/t.png");
  // The ".." is kept, which is why the external tileset test stores its file under such a path.
  EXPECT_EQ(PathBeside("a/b/Level_07.tmx", "../t.png"), "a/b/../t.png");
  EXPECT_EQ(PathBeside("/x/Levels.world", "sub/Level_07.tmx"), "/x/sub/Level_07.tmx");
#ifndef _WIN32
  // A name that is absolute already takes nothing from the folder.
  EXPECT_EQ(PathBeside("a/Level_07.tmx", "/abs/t.png"), "/abs/t.png");
#else
  // With backslashes the folder must be found too, and the separator it was written with is kept.
  EXPECT_EQ(PathBeside("a\\Level_07.tmx", "t.png"), "a\\t.png");
  EXPECT_EQ(PathBeside("a\\Level_07.tmx", "C:\\t.png"), "C:\\t.png");
#endif
}

// ---- cells to words ----

// A map straight from the fixture's cells, without a file.
TTiledMap MapOf(TMapFixture& fixture, std::uint32_t firstGid = 1, std::uint32_t tileCount = 1024) {
  // Skips writing and reading, so the tests below fail for MapWords alone. Set has to be called on
  // the fixture before this, as the cells are copied here.
  TTiledMap map;
  map.Path = "Level_07.tmx";
  map.Level = 7;
  map.Tileset = {"Level_07", firstGid, tileCount, "", "Level_07_Tileset.png"};
  for (std::size_t k = 0; k < kTiledLayerNames.size(); ++k) {
    // The lookup adds a layer the test did not set, and the resize fills it with empty cells; this
    // is why the fixture is taken by a reference that is not const.
    std::vector<std::uint32_t>& cells = fixture.Cells[std::string(kTiledLayerNames[k])];
    cells.resize(kTiledMapCells, 0);
    map.Layers[k] = cells;
  }
  return map;
}

// A plane other than 'A' means B. B has fewer rows than the map, so asking it for a row from 32 on
// makes at() throw.
std::uint16_t WordAt(const TPlaneWords& words, char plane, int column, int row) {
  return (plane == 'A' ? words.A : words.B).at(std::size_t(row) * kTiledMapColumns + std::size_t(column));
}

TEST(TiledMapCells, EachCellBecomesTheWordItWasWrittenFrom) {
  struct Case {
    const char* layer;
    std::uint32_t cell;
    std::uint16_t word;
  };
  const Case cases[] = {
      {"PlaneA_Low", 1, 0x0000},                        // tile 0: pattern 0, line 0
      {"PlaneA_Low", 512, 0x01FF},                      // the last pattern of line 0
      {"PlaneA_Low", 513, 0x2000},                      // line 1
      {"PlaneA_Low", 1024, 0x21FF},
      {"PlaneA_Low", 0x80000000u | 6, 0x0805},          // horizontal flip
      {"PlaneA_Low", 0x40000000u | 6, 0x1005},          // vertical flip
      {"PlaneA_High", 0xC0000000u | 518, 0xB805},       // both flips, line 1, high
      {"PlaneA_High", 1, 0x8000},
      {"PlaneB_Low", 0x80000000u | 300, 0x092B},
      {"PlaneB_High", 0x40000000u | 1000, 0xB1E7},
  };
  TMapFixture fixture;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // Steps of 100 columns and one row keep the cases apart, so no two layers of a plane meet in
    // one cell.
    fixture.Set(cases[k].layer, int(100 * k), int(k), cases[k].cell);
    // Near the bottom of each plane's stored rows, too.
    fixture.Set(cases[k].layer, int(100 * k + 1), cases[k].layer[5] == 'A' ? 63 : 31, cases[k].cell);
  }
  const TTiledMap map = MapOf(fixture);
  TMapFindings findings;
  const TPlaneWords words = MapWords(map, findings);
  EXPECT_EQ(findings.RefusalCount(), 0u) << AllOf(findings.Refusals());
  // The map has 64 rows for both planes, but just 32 of plane B are stored, and its words end
  // there.
  ASSERT_EQ(words.A.size(), 2048u * 64);
  ASSERT_EQ(words.B.size(), 2048u * 32);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // The sixth letter of the layer's name is the plane.
    const char plane = cases[k].layer[5];
    EXPECT_EQ(WordAt(words, plane, int(100 * k), int(k)), cases[k].word) << cases[k].layer << " " << cases[k].cell;
    EXPECT_EQ(WordAt(words, plane, int(100 * k + 1), plane == 'A' ? 63 : 31), cases[k].word) << cases[k].layer;
  }
  // Every cell empty in both its layers is word 0.
  const auto nonZero = [](const std::vector<std::uint16_t>& w) { return w.size() - std::size_t(std::count(w.begin(), w.end(), 0)); };
  // Ten cases in two cells each, less the two of word 0, make 18. A higher count would mean that a
  // word was written to a cell no case had set.
  EXPECT_EQ(nonZero(words.A) + nonZero(words.B), 2 * (std::size(cases) - 1));  // all but the zero word's two cells
}

// The tile id is the cell's number less the tileset's first number, here 5, not less a fixed 1.
TEST(TiledMapCells, ATilesetsFirstTileNumberIsTileZero) {
  TMapFixture fixture;
  fixture.Set("PlaneA_Low", 1, 0, 5);
  fixture.Set("PlaneA_Low", 2, 0, 5 + 1023);
  const TTiledMap map = MapOf(fixture, 5);
  TMapFindings findings;
  const TPlaneWords words = MapWords(map, findings);
  EXPECT_EQ(findings.RefusalCount(), 0u) << AllOf(findings.Refusals());
  // An empty cell gives word 0 too, so it is the next check that proves the subtraction.
  EXPECT_EQ(WordAt(words, 'A', 1, 0), 0x0000);
  EXPECT_EQ(WordAt(words, 'A', 2, 0), 0x21FF);
}

// Each case puts its cells at one place and expects a single refusal that names the cell, or none.
TEST(TiledMapCells, RefusesWhatTheConsoleCannotShowNamingTheCell) {
  struct Case {
    // Two entries land on the same cell, which is how a tile in both layers of a plane is made.
    std::vector<std::pair<const char*, std::uint32_t>> cells;  // at cell 1234,10 or, for plane B, 1234,40
    std::uint32_t firstGid, tileCount;
    std::string refusal;  // "" for none
  };
  // Limits are taken just past the edge: number 1025 with first number 1 is id 1024. Number 3 lies
  // below the first number 5 and has no id, so the message gives the number itself. A tileset of
  // 4096 tiles does not raise the limit of 1024. On plane B below row 32, tile 0 unflipped in the
  // low layer passes because its word is 0; flipped, or in the high layer, the same tile has
  // another word and is refused.
  const Case cases[] = {
      {{{"PlaneA_Low", 2}, {"PlaneA_High", 3}}, 1, 1024,
       "cell 1234,10 (x 9872, y 80) has a tile in both PlaneA_Low and PlaneA_High"},
      {{{"PlaneB_Low", 2}, {"PlaneB_High", 2}}, 1, 1024, "cell 1234,10 (x 9872, y 80) has a tile in both PlaneB_Low and PlaneB_High"},
      {{{"PlaneA_Low", 0x20000000u | 2}}, 1, 1024, "cell 1234,10 (x 9872, y 80) of PlaneA_Low is rotated"},
      {{{"PlaneB_High", 0xA0000000u | 2}}, 1, 1024, "cell 1234,10 (x 9872, y 80) of PlaneB_High is rotated"},
      {{{"PlaneA_Low", 0x10000000u | 2}}, 1, 1024, "of PlaneA_Low is rotated"},
      {{{"PlaneA_High", 1025}}, 1, 1024, "of PlaneA_High shows tile id 1024, past the level's tileset 'Level_07' of 1024 tiles"},
      {{{"PlaneA_Low", 601}}, 1, 600, "shows tile id 600, past the level's tileset 'Level_07' of 600 tiles"},
      {{{"PlaneA_Low", 3}}, 5, 1024, "shows tile number 3, past the level's tileset"},
      {{{"PlaneA_Low", 2000}}, 1, 4096, "shows tile id 1999, past the level's tileset 'Level_07' of 1024 tiles"},
      {{{"PlaneB_Low", 2}}, 1, 1024, "cell 1234,40 (x 9872, y 320) of plane B lies below its 32 stored rows"},
      {{{"PlaneB_Low", 0x80000001u}}, 1, 1024, "cell 1234,40 (x 9872, y 320) of plane B lies below"},
      {{{"PlaneB_High", 1}}, 1, 1024, "cell 1234,40 (x 9872, y 320) of plane B lies below"},
      {{{"PlaneB_Low", 1}}, 1, 1024, ""},  // the zero word as --tiled writes it there
      {{{"PlaneA_Low", 1024}}, 1, 1024, ""},
  };
  for (const Case& c : cases) {
    TMapFixture fixture;
    // The row follows from the expected text: "plane B" with a blank stands just in the refusals
    // about rows not stored, not in layer names such as PlaneB_Low. A case without a refusal goes
    // by its first layer.
    const bool planeB = c.refusal.find("plane B") != std::string::npos || (c.refusal.empty() && c.cells[0].first[5] == 'B');
    for (const auto& [layer, cell] : c.cells) fixture.Set(layer, 1234, planeB ? 40 : 10, cell);
    const TTiledMap map = MapOf(fixture, c.firstGid, c.tileCount);
    TMapFindings findings;
    const TPlaneWords words = MapWords(map, findings);
    if (c.refusal.empty()) {
      EXPECT_EQ(findings.RefusalCount(), 0u) << AllOf(findings.Refusals());
      // The checks below look for a refusal, which these cases must not have.
      continue;
    }
    // One fault gives one refusal, also where two layers are part of it.
    EXPECT_EQ(findings.RefusalCount(), 1u) << c.refusal << "\n" << AllOf(findings.Refusals());
    EXPECT_TRUE(Contains(findings.Refusals(), c.refusal)) << AllOf(findings.Refusals());
    // The pixels are the cell times 8: 1234 gives x 9872, and row 40 gives y 320. They let the
    // user find the place in Tiled.
    EXPECT_TRUE(Contains(findings.Refusals(), planeB ? "'Level_07.tmx': cell 1234,40 (x 9872, y 320) "
                                                     : "'Level_07.tmx': cell 1234,10 (x 9872, y 80) "))
        << AllOf(findings.Refusals());
    // A refused cell leaves word 0 behind, not a half-made word. Row 40 of plane B has no word to
    // look at.
    if (!planeB) {
      EXPECT_EQ(WordAt(words, c.cells[0].first[5], 1234, 10), 0);
    }
  }
}

// A map rotated everywhere: every cell refused, the first ones kept.
TEST(TiledMapCells, ARefusalForEveryCellKeepsTheFirstAndCountsThemAll) {
  TMapFixture fixture;
  // Tile 0 with the rotation bit, in one layer, so each cell gives exactly one refusal.
  fixture.Cells["PlaneA_Low"].assign(kTiledMapCells, 0x20000001u);
  const TTiledMap map = MapOf(fixture);
  TMapFindings findings;
  (void)MapWords(map, findings);
  // The count goes on after the texts stop being kept, so the user learns how much is wrong
  // without a message for every cell.
  EXPECT_EQ(findings.RefusalCount(), kTiledMapCells);
  ASSERT_EQ(findings.Refusals().size(), TMapFindings::kKept);
  // The kept texts are the first ones in reading order: along row 0 from the left, x rising by 8
  // pixels a cell.
  EXPECT_NE(findings.Refusals()[0].find("cell 0,0 (x 0, y 0)"), std::string::npos) << findings.Refusals()[0];
  EXPECT_NE(findings.Refusals()[1].find("cell 1,0 (x 8, y 0)"), std::string::npos) << findings.Refusals()[1];
}

// A pattern past the count can still be written, so this gives warnings, not refusals. Cells that
// show the same pattern on either line, flipped or not, share one warning.
TEST(TiledMapCells, WarnsOfEachPatternPastTheLevelsCountWithItsFirstCell) {
  TMapFixture fixture;
  fixture.Set("PlaneB_Low", 9, 3, 1 + 450);             // pattern 450, line 0
  fixture.Set("PlaneA_High", 20, 5, 1 + 512 + 450);     // pattern 450, line 1: found first, as plane A comes first
  fixture.Set("PlaneA_Low", 21, 5, 1 + 399);            // within the count
  fixture.Set("PlaneA_Low", 22, 5, 0x80000000u | 512);  // pattern 511
  const TTiledMap map = MapOf(fixture);
  TMapFindings findings;
  const TPlaneWords words = MapWords(map, findings);
  ASSERT_EQ(findings.RefusalCount(), 0u);

  // Takes the words MapWords made, so it has to run after it. With a count of 400 the last pattern
  // within is 399, and the empty cells' pattern 0 is within it as well.
  WarnPatternsPastCount(map, words, 400, findings);
  ASSERT_EQ(findings.WarningCount(), 2u) << AllOf(findings.Warnings());
  EXPECT_EQ(findings.Warnings()[0],
            "'Level_07.tmx': pattern 0x1C2 (tile id 450 or 962) is past the level's 400 patterns: the pictures draw it "
            "blank, the console shows other graphics; 2 cells show it, the first cell 20,5 (x 160, y 40) of plane A");
  // Number 512 is id 511, so pattern 0x1FF; the flip bit does not count as part of it. With one
  // cell the wording changes to the singular.
  EXPECT_NE(findings.Warnings()[1].find("pattern 0x1FF"), std::string::npos) << findings.Warnings()[1];
  EXPECT_NE(findings.Warnings()[1].find("1 cell shows it, cell 22,5 (x 176, y 40) of plane A"), std::string::npos)
      << findings.Warnings()[1];

  TMapFindings none;
  // Pattern 511 is the highest a tile can name, so a count of 512 leaves nothing to warn of.
  WarnPatternsPastCount(map, words, 512, none);
  EXPECT_EQ(none.WarningCount(), 0u);
}

}  // namespace
}  // namespace zarquex
