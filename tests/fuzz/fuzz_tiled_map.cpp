// The reader of edited Tiled maps on any bytes, in two ways.
//
// A first byte from 1 to 5 asks for one layer's data alone: the form
// (1 CSV, 2 base64, 3 zlib, 4 gzip, 5 zstd), then the cell count as 2
// bytes big-endian, then the data's text. The cells must come back exactly
// as many as asked for, or a failure with a cause.
//
// Any other input is a file, as a user's edited map would be: read as a
// map, a world or a tileset (every file it names is the input again). A map
// that comes back must have all its layers whole; its words must be words
// --tiled could have written; the findings keep their first texts and
// count the rest.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "tiled/layer_data.h"
#include "tiled/map_cells.h"
#include "tiled/map_reader.h"

using namespace zarquex;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_tiled_map: %s\n", what);
  std::abort();
}

void CheckFindings(const TMapFindings& findings) {
  const auto kept = [](std::size_t count) { return count < TMapFindings::kKept ? count : TMapFindings::kKept; };
  if (findings.Refusals().size() != kept(findings.RefusalCount())) Fail("refusals kept and counted differ");
  if (findings.Warnings().size() != kept(findings.WarningCount())) Fail("warnings kept and counted differ");
  if (findings.Notes().size() != kept(findings.NoteCount())) Fail("notes kept and counted differ");
  for (const auto* texts : {&findings.Refusals(), &findings.Warnings(), &findings.Notes()}) {
    for (const std::string& text : *texts) {
      if (text.empty()) Fail("an empty finding");
      for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) Fail("a finding with a control character: not one line");
      }
    }
  }
}

void LayerData(fuzz::TInputReader& in, std::uint8_t form) {
  const std::size_t count = in.BE16();
  const auto text = in.Rest();
  const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
  static constexpr const char* kCompressions[] = {"", "zlib", "gzip", "zstd"};
  const TResult<std::vector<std::uint32_t>> cells =
      form == 1 ? CsvCells(view, count) : Base64Cells(view, kCompressions[form - 2], count);
  if (cells && cells->size() != count) Fail("cells other than the layer's count");
  if (!cells && cells.Cause().empty()) Fail("a failure without a cause");
}

void MapFile(std::span<const std::uint8_t> bytes) {
  const TMapFileLoader load = [&](const std::string&) -> TResult<std::vector<std::uint8_t>> {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  };
  TMapFindings findings;
  const std::vector<TTiledMap> maps = ReadTiledMaps("fuzz/input", findings, load);
  if (maps.empty() && findings.RefusalCount() == 0) Fail("no map and no refusal");
  for (const TTiledMap& map : maps) {
    for (const std::vector<std::uint32_t>& layer : map.Layers) {
      if (layer.size() != kTiledMapCells) Fail("a layer not of the map's size");
    }
    const TPlaneWords words = MapWords(map, findings);
    if (words.A.size() != kTiledMapCells || words.B.size() != kTiledMapCells / 2) Fail("planes of the wrong size");
    for (const auto* plane : {&words.A, &words.B}) {
      for (const std::uint16_t word : *plane) {
        if ((word & ~0xB9FFu) != 0) Fail("a word --tiled cannot have written");
      }
    }
    WarnPatternsPastCount(map, words, map.Level * 2u, findings);
  }
  CheckFindings(findings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t length) {
  fuzz::TInputReader in({data, length});
  if (length > 0 && data[0] >= 1 && data[0] <= 5) {
    const std::uint8_t form = in.Byte();
    LayerData(in, form);
  } else {
    MapFile({data, length});
  }
  return 0;
}
