// Writes the seed corpora of the fuzz targets into DIR/<target>/: levels
// made with the test ROM builder (whole, with damaged sizes, cut short),
// LZHUF streams from the project's packer and from an independent encoder,
// small pictures of every colour type, and level maps as Tiled saves them.
// Usage: fuzz_make_seeds DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "rom/resources.h"
#include "tests/support/busy_map.h"
#include "tests/support/files.h"
#include "rom/lzhpack.h"
#include "tools/demo_random.h"
#include "tools/rombuilder.h"
#if ZARQUEX_TILED_SEEDS
#include "tests/tiled/map_fixture.h"
#endif

using namespace zarquex;
namespace fs = std::filesystem;

namespace {

using demo::TRandom;  // the demo ROM's generator: the same seeds on every machine

void Save(const fs::path& dir, const std::string& name, std::span<const std::uint8_t> bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "fuzz_make_seeds: cannot write %s\n", (dir / name).string().c_str());
    std::exit(1);
  }
}

// A layout like the game's: block definitions whose words use both palette
// lines, flips and many patterns, and block maps with runs and variety.
std::vector<std::uint8_t> MakeLayout(TRandom& random, std::size_t size) {
  std::vector<std::uint8_t> layout(size);
  for (std::size_t i = 0; i + 1 < 0x4000 && i + 1 < size; i += 2) {
    const std::uint16_t word = static_cast<std::uint16_t>(random.Next() & 0x39FF & (random.Byte() < 40 ? 0 : 0xFFFF));
    StoreBE16(&layout[i], word);
  }
  std::uint8_t block = 0;
  for (std::size_t i = 0x4000; i < size; ++i) {
    if (random.Byte() < 64) block = random.Byte();
    layout[i] = block;
  }
  return layout;
}

std::vector<std::uint8_t> MakePatterns(TRandom& random, std::size_t count) {
  std::vector<std::uint8_t> patterns(count * 32);
  for (auto& b : patterns) b = random.Byte() & (random.Byte() < 128 ? 0x11 : 0xFF);
  return patterns;
}

std::array<std::uint16_t, 64> MakePalette(TRandom& random) {
  std::array<std::uint16_t, 64> words{};
  for (std::size_t k = 1; k < words.size(); ++k) words[k] = static_cast<std::uint16_t>(random.Next() & 0x0EEE);
  return words;
}

// The builder's image turned back into the target's description of it.
fuzz::TRomInput Describe(const std::vector<std::uint8_t>& image, std::uint8_t level) {
  const std::uint8_t index = LevelIndex(level);
  fuzz::TRomInput in;
  in.Level = level;
  const TDirectoryRecord layout = [&] {
    TMemoryStream rom(image);
    return ReadDirectoryRecord(rom, LayoutRecord(index));
  }();
  const TDirectoryRecord patterns = [&] {
    TMemoryStream rom(image);
    return ReadDirectoryRecord(rom, PatternRecord(index));
  }();
  in.LayoutOffset = layout.PackedOffset;
  in.LayoutSize = layout.UnpackedSize;
  in.PatternOffset = patterns.PackedOffset;
  in.PatternSize = patterns.UnpackedSize;
  std::copy_n(image.begin() + PaletteOffset(index), in.Palette.size(), in.Palette.begin());
  in.Data.assign(image.begin() + fuzz::kRomDataStart, image.end());
  return in;
}

void MakeLevelSeeds(const fs::path& dir) {
  TRandom random(7);
  int n = 0;
  for (const int typed : {1, 7, 0}) {
    const auto level = static_cast<std::uint8_t>(typed);
    for (const std::size_t layoutSize : {std::size_t{0x7000}, std::size_t{0x4800}}) {
      TRomBuilder builder;
      const auto layout = MakeLayout(random, layoutSize);
      const auto patterns = MakePatterns(random, 96);
      builder.SetLevel(level, layout, patterns, MakePalette(random));
      fuzz::TRomInput in = Describe(builder.Build(), level);
      in.Strips[0] = static_cast<std::uint8_t>(n);
      in.Strips[1] = static_cast<std::uint8_t>(31 - n);
      Save(dir, "level" + std::to_string(n++), in.Serialize());

      fuzz::TRomInput damaged = in;  // sizes no ROM can mean
      damaged.LayoutSize = 0xFFFFFFFFu;
      damaged.PatternSize = 0x6FFF;
      Save(dir, "level" + std::to_string(n++), damaged.Serialize());

      fuzz::TRomInput cut = in;  // ends inside the layout's packed data
      cut.Cut = fuzz::kRomDataStart + static_cast<std::uint32_t>(in.Data.size() / 3);
      Save(dir, "level" + std::to_string(n++), cut.Serialize());
    }
  }
  fuzz::TRomInput shortImage;  // ends inside the layout record
  shortImage.Cut = RecordOffset(LayoutRecord(0)) + 5;
  Save(dir, "level" + std::to_string(n++), shortImage.Serialize());
}

std::vector<std::uint8_t> LzhSeed(std::span<const std::uint8_t> packed, std::uint32_t unpackedSize) {
  const std::uint32_t size = fuzz::LzhFieldForSize(unpackedSize);
  // Sized once and filled: GCC 12 misreads an insert behind a 3-byte start as out of bounds.
  std::vector<std::uint8_t> seed(3 + packed.size());
  seed[0] = static_cast<std::uint8_t>(size >> 16);
  seed[1] = static_cast<std::uint8_t>(size >> 8);
  seed[2] = static_cast<std::uint8_t>(size);
  std::copy(packed.begin(), packed.end(), seed.begin() + 3);
  return seed;
}

void MakeLzhSeeds(const fs::path& unpackDir, const fs::path& roundtripDir, const fs::path& testData) {
  TRandom random(11);
  const std::vector<std::vector<std::uint8_t>> plains = {
      MakeLayout(random, 0x7000),
      MakePatterns(random, 64),
      std::vector<std::uint8_t>(5000, 0x20),  // long matches into the start ring
      [&] {  // more than 32,454 literals: the tree is rebuilt
        std::vector<std::uint8_t> v(40000);
        for (auto& b : v) b = random.Byte();
        return v;
      }(),
  };
  int n = 0;
  for (const auto& plain : plains) {
    const auto packed = LzhPack(plain);
    Save(unpackDir, "packer" + std::to_string(n), LzhSeed(packed, static_cast<std::uint32_t>(plain.size())));
    std::vector<std::uint8_t> roundtrip{0};
    roundtrip.insert(roundtrip.end(), plain.begin(), plain.begin() + std::min<std::size_t>(plain.size(), 4096));
    Save(roundtripDir, "plain" + std::to_string(n), roundtrip);
    ++n;
  }
  for (const char* name : {"text", "mixed"}) {  // an independent encoder's streams
    const auto plain = testsupport::ReadFileBytes((testData / (std::string(name) + ".bin")).string());
    const auto packed = testsupport::ReadFileBytes((testData / (std::string(name) + ".lzh")).string());
    if (!plain.empty() && !packed.empty()) {
      Save(unpackDir, name, LzhSeed(packed, static_cast<std::uint32_t>(plain.size())));
    }
  }
}

// Layouts packed behind the records: whole, cut short, shared by a
// second record, with edits of every kind of word and none.
void MakeWritebackSeeds(const fs::path& dir) {
  TRandom random(17);
  const std::uint32_t dataOffset = RecordOffset(fuzz::kWritebackFirstRecord + fuzz::kWritebackRecords) - kResourceDirectory;
  const struct {
    std::size_t Size;
    std::uint8_t Flags;
    std::size_t Edits;
    bool Shared;
  } kinds[] = {{0x7000, 2, 0, false}, {0x7000, 2, 40, false}, {0x7000, 3, 40, true}, {0x5000, 0, 10, false},
               {0x7010, 2, 255, false}};
  int n = 0;
  for (const auto& kind : kinds) {
    fuzz::TWritebackInput input;
    input.Flags = kind.Flags;
    for (std::size_t k = 0; k < kind.Edits; ++k) {
      input.Edits.push_back({random.Next() & 0x1FFFF, static_cast<std::uint16_t>(random.Next())});
    }
    const std::vector<std::uint8_t> layout = MakeLayout(random, kind.Size);
    input.Data = LzhPack(layout);
    const auto setRecord = [&](std::uint32_t record) {
      const std::size_t at = 12 * (record - fuzz::kWritebackFirstRecord);
      StoreBE32(&input.Records[at + 2], dataOffset);
      StoreBE32(&input.Records[at + 6], static_cast<std::uint32_t>(layout.size()));
    };
    setRecord(fuzz::kWritebackRecord);
    if (kind.Shared) setRecord(fuzz::kWritebackRecord + 1);
    Save(dir, "layout" + std::to_string(n++), input.Serialize());
  }
}

void MakePngSeeds(const fs::path& dir) {
  TRandom random(3);
  for (std::size_t combo = 0; combo < fuzz::kPngCombos.size(); ++combo) {
    for (int variant = 0; variant < 3; ++variant) {
      const std::uint8_t width = static_cast<std::uint8_t>(variant == 0 ? 0 : 4 + 7 * variant);
      const std::uint8_t height = static_cast<std::uint8_t>(variant == 1 ? 0 : 3 + 5 * variant);
      const std::uint8_t filterSet = variant == 0 ? 0x00 : variant == 1 ? 0x02 : 0x1F;
      const std::uint8_t mode = static_cast<std::uint8_t>((variant == 2 ? 1 : 0) | (9 << 1) | (variant == 1 ? 0x40 : 0));
      const std::uint8_t chunks = variant == 2 ? 0x3F : 0x00;
      std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(combo), width, height, filterSet, mode, 0, 0, chunks};
      if (chunks != 0) {
        fuzz::AppendBE32(seed, 45455);                                    // gAMA
        fuzz::AppendBE32(seed, 2835);  // pHYs
        fuzz::AppendBE32(seed, 2835);
        seed.push_back(1);
        for (const int b : {0x07, 0xDC, 11, 27, 10, 5, 30}) seed.push_back(static_cast<std::uint8_t>(b));  // tIME
        for (int t = 0; t < 2; ++t) {  // tEXt, zTXt: keyword length, text length, keyword, text
          const std::string keyword = "TITLE", text = "zarquex map!";  // the target makes keyword bytes letters
          seed.push_back(static_cast<std::uint8_t>(keyword.size() - 1));
          seed.push_back(0);
          seed.push_back(static_cast<std::uint8_t>(text.size()));
          for (const char ch : keyword) seed.push_back(static_cast<std::uint8_t>(ch - 'A'));
          for (const char ch : text) seed.push_back(static_cast<std::uint8_t>(ch));
        }
        seed.push_back(combo >= 7 && combo <= 10 ? 2 : 0);  // tRNS size: palette pictures only
        for (int i = 0; i < 256; ++i) seed.push_back(static_cast<std::uint8_t>(255 - i));
      }
      for (int i = 0; i < 256; ++i) seed.push_back(random.Byte());
      Save(dir, "picture" + std::to_string(combo) + "_" + std::to_string(variant), seed);
    }
  }
}

// Map-like scanlines (16-bit samples stored twice, runs of transparent
// black, repeated tiles), noise and zeros, cut at block sizes from 1 byte
// to past the window.
void MakeBlockDeflateSeeds(const fs::path& dir) {
  TRandom random(5);
  std::vector<std::uint8_t> scanlines;
  for (int row = 0; row < 4; ++row) {
    scanlines.push_back(0);
    for (int x = 0; x < 256; ++x) {
      const std::uint8_t v = (x / 8 + row) % 5 == 0 ? 0 : static_cast<std::uint8_t>(((x % 8) * 32 + row * 64) & 0xE0);
      for (int sample = 0; sample < 4; ++sample) {
        const std::uint8_t s = sample == 3 ? (v == 0 ? 0 : 0xFF) : static_cast<std::uint8_t>(v ^ (sample * 0x20));
        scanlines.push_back(s);
        scanlines.push_back(s);
      }
    }
  }
  // A busy level's tiles, four lines of 16-bit pixels and eight of palette
  // bytes at a quarter of the map's width.
  const std::vector<std::uint8_t> busy = testing::BusyMapScanlines(11, 4096, 4, false);
  const std::vector<std::uint8_t> busyIndices = testing::BusyMapScanlines(12, 4096, 8, true);
  std::vector<std::uint8_t> noise(3000);
  for (std::uint8_t& b : noise) b = random.Byte();
  const std::vector<std::uint8_t> zeros(5000, 0);

  struct Seed {
    const char* Name;
    const std::vector<std::uint8_t>* Data;
    unsigned Threads;
    int Level;
    std::size_t BlockSize;
    std::uint32_t ChunkSize;
    unsigned Repeats;
    TTileParse Parse = TTileParse::Lazy;
  };
  const Seed seeds[] = {
      {"map_blocks_4k", &scanlines, 2, 9, 4096, 65536, 8},  {"map_blocks_40k", &scanlines, 3, 6, 40000, 8192, 16},
      {"map_one_block", &scanlines, 2, 1, 65536, 100, 1},   {"noise_blocks_1", &noise, 2, 9, 1, 7, 1},
      {"noise_blocks_100", &noise, 3, 0, 100, 1, 20},       {"zeros_window", &zeros, 2, 9, 32768, 65536, 26},
  };
  for (const Seed& seed : seeds) {
    fuzz::TBlockDeflateInput input;
    input.Threads = seed.Threads;
    input.Level = seed.Level;
    input.BlockSize = seed.BlockSize;
    input.ChunkSize = seed.ChunkSize;
    input.FirstPiece = 1025;
    input.PieceFactor = 13;
    input.Repeats = seed.Repeats;
    input.Data = *seed.Data;
    Save(dir, seed.Name, input.Serialize());
  }
}

// The tile-map encoder: map-like scanlines of 16-bit pixels and of palette
// indices with their own line layouts, the same bytes with a layout that
// does not fit them, noise, and zeros across the window.
void MakeTileDeflateSeeds(const fs::path& dir) {
  TRandom random(7);
  std::vector<std::uint8_t> tiles;  // 8 tiles of 8 x 8 random pixels, 8 bytes each
  for (int i = 0; i < 8 * 64; ++i) {
    const std::uint8_t v = random.Byte() % 4 == 0 ? 0 : static_cast<std::uint8_t>(random.Byte() & 0xE0);
    for (int sample = 0; sample < 4; ++sample) {
      tiles.push_back(sample == 3 ? (v == 0 ? 0 : 0xFF) : static_cast<std::uint8_t>(v ^ (sample * 0x20)));
      tiles.push_back(0);
    }
  }
  // 4 scanlines of 64 pixels; 8 columns of tiles, some flipped.
  std::vector<std::uint8_t> scanlines;
  for (int row = 0; row < 4; ++row) {
    scanlines.push_back(0);
    for (int column = 0; column < 8; ++column) {
      const int tile = (column * 3 + row / 2) % 8;
      const bool flipped = column % 3 == 1;
      for (int x = 0; x < 8; ++x) {
        const int from = (tile * 64 + row * 8 + (flipped ? 7 - x : x)) * 8;
        scanlines.insert(scanlines.end(), tiles.begin() + from, tiles.begin() + from + 8);
      }
    }
  }
  std::vector<std::uint8_t> indices;
  for (int row = 0; row < 8; ++row) {
    indices.push_back(0);
    for (int x = 0; x < 256; ++x) indices.push_back(static_cast<std::uint8_t>((x / 8 + row) % 3 == 0 ? 0 : (x % 8) ^ row));
  }
  // A busy level's tiles, four lines of 16-bit pixels and eight of palette
  // bytes at a quarter of the map's width.
  const std::vector<std::uint8_t> busy = testing::BusyMapScanlines(11, 4096, 4, false);
  const std::vector<std::uint8_t> busyIndices = testing::BusyMapScanlines(12, 4096, 8, true);
  std::vector<std::uint8_t> noise(3000);
  for (std::uint8_t& b : noise) b = random.Byte();
  const std::vector<std::uint8_t> zeros(5000, 0);

  struct Seed {
    const char* Name;
    const std::vector<std::uint8_t>* Data;
    unsigned Threads;
    std::size_t BlockSize, LineSize, GridStride;
    std::uint32_t ChunkSize;
    unsigned Repeats;
    TTileParse Parse = TTileParse::Lazy;
  };
  const Seed seeds[] = {
      {"map_rgba16", &scanlines, 3, 65536, 513, 8, 65536, 64},
      {"map_rgba16_blocks", &scanlines, 2, 4096, 513, 8, 8192, 32},
      {"map_layout_misfit", &scanlines, 2, 10000, 77, 3, 100, 16},
      {"map_indices", &indices, 3, 20000, 257, 8, 65536, 40},
      {"busy_rgba16", &busy, 3, 65536, 4096 * 8 + 1, 8, 65536, 1},
      {"busy_indices", &busyIndices, 2, 50000, 4097, 8, 65536, 1},
      {"busy_indices_by_cost", &busyIndices, 3, 40000, 4097, 8, 65536, 1, TTileParse::ByCost},
      {"map_indices_by_cost", &indices, 2, 20000, 257, 8, 9000, 40, TTileParse::ByCost},
      {"busy_rgba16_by_cost_where_busy", &busy, 2, 65536, 4096 * 8 + 1, 8, 65536, 1, TTileParse::ByCostWhereBusy},
      {"noise_blocks", &noise, 2, 700, 0, 1, 7, 3},
      {"zeros_window", &zeros, 3, 32768, 1001, 8, 65536, 26},
  };
  for (const Seed& seed : seeds) {
    fuzz::TTileDeflateInput input;
    input.Threads = seed.Threads;
    input.BlockSize = seed.BlockSize;
    input.LineSize = seed.LineSize;
    input.GridStride = seed.GridStride;
    input.Parsing = seed.Parse;
    input.ChunkSize = seed.ChunkSize;
    input.FirstPiece = 1025;
    input.PieceFactor = 13;
    input.Repeats = seed.Repeats;
    input.Data = *seed.Data;
    Save(dir, seed.Name, input.Serialize());
  }
}

#if ZARQUEX_TILED_SEEDS
// Level maps with tiles of every kind in each of Tiled's layer formats, as
// TMX and JSON, some with cells the console cannot show; maps of another
// size (refused, but read through); a world and a tileset; and single
// layers' data in each form, after the byte that asks for it.
void MakeTiledMapSeeds(const fs::path& dir) {
  using testsupport::TLayerForm;
  const auto text = [](const std::string& s) { return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); };
  testsupport::TMapFixture map;
  map.Set("PlaneB_Low", 0, 0, 2);
  map.Set("PlaneB_Low", 7, 40, 1);                    // word 0 below plane B's rows
  map.Set("PlaneA_Low", 2047, 63, 0x80000000u | 600);
  map.Set("PlaneB_High", 5, 31, 0x40000000u | 1024);
  map.Set("PlaneA_High", 1234, 10, 0xC0000001u);
  map.Set("PlaneA_High", 1, 1, 0x20000005u);          // rotated
  map.Set("PlaneA_Low", 1, 1, 3);                     // and in both layers
  map.Layers.push_back("Sketch");
  map.Set("Sketch", 3, 3, 9);
  const std::vector<TLayerForm> packed = ZARQUEX_HAVE_ZSTD ? std::vector{TLayerForm::Zlib, TLayerForm::Gzip, TLayerForm::Zstd}
                                                           : std::vector{TLayerForm::Zlib, TLayerForm::Gzip};
  for (const TLayerForm form : packed) {
    map.Form = form;
    const std::string name = "map_" + std::to_string(static_cast<int>(form));
    Save(dir, name + ".tmx", text(testsupport::Tmx(map)));
    Save(dir, name + ".tmj", text(testsupport::Tmj(map)));
  }
  testsupport::TMapFixture small;
  small.Width = 8;
  small.Height = 4;
  small.Set("PlaneA_Low", 1, 2, 0x80000007u);
  for (const TLayerForm form : {TLayerForm::Csv, TLayerForm::Base64, TLayerForm::XmlTiles}) {
    small.Form = form;
    Save(dir, "small_" + std::to_string(static_cast<int>(form)) + ".tmx", text(testsupport::Tmx(small)));
  }
  small.Form = TLayerForm::Csv;
  Save(dir, "small_csv.tmj", text(testsupport::Tmj(small)));
  small.TmxTilesets = "<tileset firstgid=\"1\" source=\"Level_07.tsx\"/>";
  Save(dir, "small_external_tileset.tmx", text(testsupport::Tmx(small)));
  Save(dir, "tileset.tsx", text("<?xml version=\"1.0\"?><tileset name=\"Level_07\" tilewidth=\"8\" tileheight=\"8\" "
                                "tilecount=\"1024\" columns=\"32\"><image source=\"t.png\" width=\"256\" "
                                "height=\"256\"/></tileset>"));
  Save(dir, "world.world", text("{\"maps\":[{\"fileName\":\"Level_07.tmx\",\"x\":0,\"y\":0},"
                                "{\"fileName\":\"sub/Level_02.tmx\",\"x\":0,\"y\":512}],\"type\":\"world\"}"));

  std::vector<std::uint32_t> cells(40);
  for (std::size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<std::uint32_t>(i * 0x01010101u) ^ 0x40000000u;
  for (const TLayerForm form : {TLayerForm::Csv, TLayerForm::Base64, TLayerForm::Zlib, TLayerForm::Gzip, TLayerForm::Zstd}) {
    if (form == TLayerForm::Zstd && !ZARQUEX_HAVE_ZSTD) continue;
    const std::string data = testsupport::LayerData(cells, form);
    std::vector<std::uint8_t> seed{static_cast<std::uint8_t>(1 + static_cast<int>(form)), 0, static_cast<std::uint8_t>(cells.size())};
    seed.insert(seed.end(), data.begin(), data.end());
    Save(dir, "layer_" + std::to_string(static_cast<int>(form)), seed);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds DIR\n");
    return 2;
  }
  const fs::path root = argv[1];
  MakeLevelSeeds(root / "fuzz_level_render");
  MakeLzhSeeds(root / "fuzz_lzh_unpack", root / "fuzz_lzh_roundtrip", ZARQUEX_TEST_DATA);
  MakeWritebackSeeds(root / "fuzz_rom_writeback");
  MakePngSeeds(root / "fuzz_png_roundtrip");
  MakeBlockDeflateSeeds(root / "fuzz_block_deflate");
  MakeTileDeflateSeeds(root / "fuzz_tile_deflate");
#if ZARQUEX_TILED_SEEDS
  MakeTiledMapSeeds(root / "fuzz_tiled_map");
#endif
  return 0;
}
