/*
 * Turns the four tile layers of a map into the 16-bit words of planes A and B. MapWords runs
 * ReadPlane once for each plane; ReadPlane has one TCellReader translate the low and the high
 * layer's value at a place, then takes one word or refuses the cell. A refusal does not stop the
 * work, so one run covers the whole map, and the caller has to look at the findings before it uses
 * the words. WarnPatternsPastCount works on the finished words.
 */
#include "tiled/map_cells.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/quoted.h"

namespace zarquex {

namespace {

// The flags lie above the pattern number and clear of the line, which starts at bit 13, so Read
// can join the parts with |.
constexpr std::uint16_t kHorizontalFlipBit = 0x0800;
constexpr std::uint16_t kVerticalFlipBit = 0x1000;
constexpr std::uint16_t kPriorityBit = 0x8000;
constexpr int kLineShift = 13;

// What one layer holds at a cell.
struct TCell {
  bool Tile = false;     // a tile is there
  bool Refused = false;  // ... but one the console cannot show
  // Set for an accepted tile; an empty or refused cell keeps 0.
  std::uint16_t Word = 0;
};

// Translates one layer value at a time. It holds a reference to the findings, which must outlive
// it, and takes the tileset's limits from the map once.
class TCellReader {
 public:
  TCellReader(const TTiledMap& map, TMapFindings& findings)
      : findings_(findings),
        where_(Quoted(map.Path) + ": "),
        firstGid_(map.Tileset.FirstGid),
        tiles_(std::min(map.Tileset.TileCount == 0 ? kLevelTilesetTiles : map.Tileset.TileCount, kLevelTilesetTiles)),
        tilesetName_(map.Tileset.Name) {}

  TCell Read(std::uint32_t value, TTiledLayer layer, int column, int row) {
    TCell cell;
    // The flags come off before the test for 0, so flags without a tile number still make an empty
    // cell.
    const std::uint32_t gid = value & ~kTiledFlagBits;
    if (gid == 0) return cell;
    cell.Tile = true;
    const std::string_view name = kTiledLayerNames[static_cast<std::size_t>(layer)];
    // Stands before the range test, so a rotated tile past the tileset gives one refusal, not two.
    if ((value & (kTiledFlippedDiagonally | kTiledRotatedHexagonal120)) != 0) {
      Refuse(column, row, " of " + std::string(name) +
                              " is rotated (Tiled's diagonal flip): the console mirrors tiles but cannot rotate them");
      cell.Refused = true;
      return cell;
    }
    // A number below firstGid_ lies in no tileset; from there on the difference is the tile's id.
    // A TileCount of 0 counts as not stated and gives tiles_ the level's full number.
    if (gid < firstGid_ || gid - firstGid_ >= tiles_) {
      Refuse(column, row, " of " + std::string(name) + " shows tile " + TileText(gid) + ", past the level's tileset " +
                              Quoted(tilesetName_) + " of " + std::to_string(tiles_) + " tiles");
      cell.Refused = true;
      return cell;
    }
    const std::uint32_t id = gid - firstGid_;
    cell.Word = static_cast<std::uint16_t>(id % kPatternsUsed | (id / kPatternsUsed) << kLineShift);
    if ((value & kTiledFlippedHorizontally) != 0) cell.Word |= kHorizontalFlipBit;
    if ((value & kTiledFlippedVertically) != 0) cell.Word |= kVerticalFlipBit;
    if (layer == TTiledLayer::PlaneAHigh || layer == TTiledLayer::PlaneBHigh) cell.Word |= kPriorityBit;
    return cell;
  }

  void Refuse(int column, int row, const std::string& what) {
    findings_.Refuse(where_ + CellPlace(column, row) + what);
  }

 private:
  // A tile as Tiled's tileset shows it: its id within the tileset, or the
  // map's tile number where it lies in none.
  std::string TileText(std::uint32_t gid) const {
    if (gid < firstGid_) return "number " + std::to_string(gid);
    return "id " + std::to_string(gid - firstGid_);
  }

  TMapFindings& findings_;
  std::string where_;
  std::uint32_t firstGid_;
  std::uint32_t tiles_;
  std::string tilesetName_;
};

// storedRows sets the size of words, but the loops run over the map's full height, so that tiles
// below the stored rows are found and refused.
void ReadPlane(const TTiledMap& map, TCellReader& reader, TTiledLayer lowLayer, TTiledLayer highLayer,
               int storedRows, std::vector<std::uint16_t>& words) {
  const std::vector<std::uint32_t>& low = map.Layers[static_cast<std::size_t>(lowLayer)];
  const std::vector<std::uint32_t>& high = map.Layers[static_cast<std::size_t>(highLayer)];
  words.assign(std::size_t{kTiledMapColumns} * static_cast<std::size_t>(storedRows), 0);
  for (int row = 0; row < kTiledMapRows; ++row) {
    for (int column = 0; column < kTiledMapColumns; ++column) {
      const std::size_t i = std::size_t{kTiledMapColumns} * static_cast<std::size_t>(row) + static_cast<std::size_t>(column);
      // A layer with fewer values than the map has cells reads as empty past its end.
      const TCell lowCell = reader.Read(i < low.size() ? low[i] : 0, lowLayer, column, row);
      const TCell highCell = reader.Read(i < high.size() ? high[i] : 0, highLayer, column, row);
      // Read has already reported the cell; going on would add a second message about the same
      // tile.
      if (lowCell.Refused || highCell.Refused) continue;
      if (lowCell.Tile && highCell.Tile) {
        reader.Refuse(column, row, " has a tile in both " + std::string(kTiledLayerNames[static_cast<std::size_t>(lowLayer)]) +
                                       " and " + std::string(kTiledLayerNames[static_cast<std::size_t>(highLayer)]) +
                                       ": a cell has one priority, low or high");
        continue;
      }
      // Without a tile in either layer lowCell.Word is 0, so an empty cell needs no branch of its
      // own.
      const std::uint16_t word = highCell.Tile ? highCell.Word : lowCell.Word;
      // words has no place for rows past storedRows. Tile 0 passes there only if its word is 0; a
      // flip or the high layer sets a bit and gets it refused.
      if (row < storedRows) {
        words[i] = word;
      } else if (word != 0) {
        reader.Refuse(column, row, " of plane B lies below its " + std::to_string(storedRows) +
                                       " stored rows, where only tile 0 unflipped in " +
                                       std::string(kTiledLayerNames[static_cast<std::size_t>(lowLayer)]) +
                                       " or no tile can stand");
      }
    }
  }
}

}  // namespace

std::string CellPlace(int column, int row) {
  return "cell " + std::to_string(column) + "," + std::to_string(row) + " (x " + std::to_string(column * kTiledTileSize) +
         ", y " + std::to_string(row * kTiledTileSize) + ")";
}

TPlaneWords MapWords(const TTiledMap& map, TMapFindings& findings) {
  TCellReader reader(map, findings);
  TPlaneWords words;
  ReadPlane(map, reader, TTiledLayer::PlaneALow, TTiledLayer::PlaneAHigh, kTiledMapRows, words.A);
  ReadPlane(map, reader, TTiledLayer::PlaneBLow, TTiledLayer::PlaneBHigh, kPlaneBStoredRows, words.B);
  return words;
}

void WarnPatternsPastCount(const TTiledMap& map, const TPlaneWords& words, std::uint32_t patternCount,
                           TMapFindings& findings) {
  // Per pattern: the cells that show it, and the first of them in the
  // order plane A, plane B, each row after row.
  struct TUse {
    std::size_t Count = 0;
    char Plane = 0;
    int Column = 0, Row = 0;
  };
  std::array<TUse, kPatternsUsed> uses{};
  for (const auto& [plane, planeWords] : {std::pair{'A', &words.A}, std::pair{'B', &words.B}}) {
    for (std::size_t i = 0; i < planeWords->size(); ++i) {
      // The mask works because kPatternsUsed is a power of two: 0x28BC gives pattern 0xBC without
      // line, flip or priority. The word 0 of an empty cell counts as pattern 0.
      const std::uint32_t pattern = (*planeWords)[i] & (kPatternsUsed - 1);
      if (pattern < patternCount) continue;
      TUse& use = uses[pattern];
      // The old count is 0 at the first use alone, which fixes the place that the warning names.
      if (use.Count++ == 0) {
        use.Plane = plane;
        use.Column = static_cast<int>(i % kTiledMapColumns);
        use.Row = static_cast<int>(i / kTiledMapColumns);
      }
    }
  }
  for (std::uint32_t pattern = 0; pattern < kPatternsUsed; ++pattern) {
    const TUse& use = uses[pattern];
    if (use.Count == 0) continue;
    char number[8];
    std::snprintf(number, sizeof number, "0x%03X", pattern);
    // Ids that lie kPatternsUsed apart share a pattern and differ in line: pattern 0x0BC is tile
    // id 188 or 700.
    findings.Warn(Quoted(map.Path) + ": pattern " + number + " (tile id " + std::to_string(pattern) + " or " +
                  std::to_string(pattern + kPatternsUsed) + ") is past the level's " + std::to_string(patternCount) +
                  " patterns: the pictures draw it blank, the console shows other graphics; " +
                  std::to_string(use.Count) + (use.Count == 1 ? " cell shows it, " : " cells show it, the first ") +
                  CellPlace(use.Column, use.Row) + " of plane " + use.Plane);
  }
}

}  // namespace zarquex
