/*
 * Converts one plane of a level layout into a word per tile and turns edited words back into block
 * numbers and definitions. Both directions use the same lookup: a byte of the block map picks one
 * of 256 definitions. RebuildPlane first separates unchanged positions from changed ones, then
 * matches the changed ones against definitions already there, then gives unused numbers to what is
 * left. The `used` flags link these steps, so their order matters. Writes go to a copy that
 * replaces the layout at the end, which is how a failure leaves the caller's bytes alone.
 */
#include "rom/block_rebuild.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/byteorder.h"

namespace zarquex {

namespace {

constexpr int kTilePixels = 8;
constexpr int kWordsPerBlock = kBlockTiles * kBlockTiles;
constexpr int kBlockNumbers = 256;

using TGroup = std::array<std::uint16_t, kWordsPerBlock>;

// Definitions and BlockMap are byte offsets into the layout. BlockRows is also the stride of the
// block map, because the map is stored column after column.
struct TPlaneFormat {
  int BlockRows;
  std::size_t Definitions;
  std::size_t BlockMap;
};
constexpr TPlaneFormat FormatOf(TPlane plane) {
  return plane == TPlane::A ? TPlaneFormat{kPlaneABlockRows, kPlaneADefinitions, kPlaneABlockMap}
                            : TPlaneFormat{kPlaneBBlockRows, kPlaneBDefinitions, kPlaneBBlockMap};
}

TGroup DefinitionAt(std::span<const std::uint8_t> layout, std::size_t at) {
  TGroup group{};
  for (int k = 0; k < kWordsPerBlock; ++k) group[k] = ReadBE16(layout, at + 2 * std::size_t(k));
  return group;
}

// Clears the hidden bits so that definitions differing only there compare equal. Definitions need
// this before they are compared with a GroupAt result or used as map keys.
TGroup Shown(TGroup group) {
  for (std::uint16_t& word : group) word &= kShownWordBits;
  return group;
}

std::size_t WordIndex(int tileColumn, int tileRow) {
  return std::size_t(tileRow) * kLayoutTileColumns + std::size_t(tileColumn);
}

// The words of the block position, shown bits only, row after row.
TGroup GroupAt(std::span<const std::uint16_t> words, int column, int row) {
  TGroup group{};
  for (int r = 0; r < kBlockTiles; ++r) {
    for (int c = 0; c < kBlockTiles; ++c) {
      group[r * kBlockTiles + c] =
          static_cast<std::uint16_t>(words[WordIndex(column * kBlockTiles + c, row * kBlockTiles + r)] & kShownWordBits);
    }
  }
  return group;
}

// A position whose words differ from its old definition. If Number is still negative after the
// matching step, the write step finds the number through `fresh` instead.
struct TChangedBlock {
  int Column;
  int Row;
  TGroup Group;
  int Number = -1;  // until one is found
};

}  // namespace

std::string BlockPlace(int column, int row) {
  constexpr int kBlockPixels = kBlockTiles * kTilePixels;
  return "block " + std::to_string(column) + "," + std::to_string(row) + " (x " + std::to_string(column * kBlockPixels) +
         ", y " + std::to_string(row * kBlockPixels) + ")";
}

std::vector<std::uint16_t> PlaneWords(std::span<const std::uint8_t> layout, TPlane plane) {
  const TPlaneFormat format = FormatOf(plane);
  std::vector<std::uint16_t> words(std::size_t{kLayoutTileColumns} * PlaneTileRows(plane), 0);
  for (int column = 0; column < kLevelBlockColumns; ++column) {
    for (int row = 0; row < format.BlockRows; ++row) {
      // With the 16 block rows of plane A, column 2 and row 3 read map byte 2 * 16 + 3 = 35.
      const std::uint8_t number = ByteAt(layout, format.BlockMap + std::size_t(column) * format.BlockRows + row);
      const TGroup group = DefinitionAt(layout, format.Definitions + kBlockDefinitionBytes * number);
      for (int k = 0; k < kWordsPerBlock; ++k) {
        // Words run row by row inside a block: k = 6 is tile column 2 of tile row 1.
        words[WordIndex(column * kBlockTiles + k % kBlockTiles, row * kBlockTiles + k / kBlockTiles)] = group[k];
      }
    }
  }
  return words;
}

TResult<TPlaneRebuild> RebuildPlane(std::vector<std::uint8_t>& layout, TPlane plane,
                                    std::span<const std::uint16_t> words) {
  const char* const planeName = plane == TPlane::A ? "plane A" : "plane B";
  // GroupAt indexes `words` without a bounds check, so the size has to be settled before the first
  // call.
  if (words.size() != std::size_t{kLayoutTileColumns} * PlaneTileRows(plane)) {
    return Failure(std::string(planeName) + ": " + std::to_string(words.size()) + " words given for its " +
                   std::to_string(kLayoutTileColumns * PlaneTileRows(plane)) + " cells");
  }

  const TPlaneFormat format = FormatOf(plane);
  std::array<TGroup, kBlockNumbers> definitions{};
  for (int b = 0; b < kBlockNumbers; ++b) {
    definitions[b] = DefinitionAt(layout, format.Definitions + kBlockDefinitionBytes * std::size_t(b));
  }

  TPlaneRebuild outcome;
  std::array<bool, kBlockNumbers> used{};
  std::vector<TChangedBlock> changed;
  for (int column = 0; column < kLevelBlockColumns; ++column) {
    for (int row = 0; row < format.BlockRows; ++row) {
      const std::uint8_t number = ByteAt(layout, format.BlockMap + std::size_t(column) * format.BlockRows + row);
      const TGroup now = GroupAt(words, column, row);
      const TGroup before = Shown(definitions[number]);
      if (now == before) {
        // Only unchanged positions mark their number here. A number whose positions have all
        // changed therefore stays unmarked and can be given out again.
        used[number] = true;
        continue;
      }
      for (int k = 0; k < kWordsPerBlock; ++k) outcome.ChangedCells += now[k] != before[k] ? 1 : 0;
      changed.push_back({column, row, now});
    }
  }
  const auto countUsed = [&used] { return static_cast<std::size_t>(std::count(used.begin(), used.end(), true)); };
  // Returning before the copy is made keeps a short layout at its old length when nothing changed.
  if (changed.empty()) {
    outcome.BlocksUsed = countUsed();
    return outcome;
  }

  // Definitions already there: those that stay in use first, so that a
  // match costs no free number where it need not.
  std::map<TGroup, int> existing;
  // emplace keeps the first entry of a key, so the order of the passes decides between duplicates.
  // If definitions 7 and 40 show the same words and only 40 is in use, 40 wins and 7 stays free.
  for (const bool inUse : {true, false}) {
    for (int b = 0; b < kBlockNumbers; ++b) {
      if (used[b] == inUse) existing.emplace(Shown(definitions[b]), b);
    }
  }
  for (TChangedBlock& block : changed) {
    if (const auto found = existing.find(block.Group); found != existing.end()) {
      block.Number = found->second;
      // This must happen before the free numbers are collected, or the matched definition could be
      // overwritten with another block's words.
      used[static_cast<std::size_t>(found->second)] = true;
    }
  }

  // New words take the numbers nothing uses any more, lowest first.
  std::map<TGroup, std::size_t> fresh;  // -> index into firstOfNew
  std::vector<const TChangedBlock*> firstOfNew;
  for (const TChangedBlock& block : changed) {
    // emplace succeeds only for the first position with given words, so the stored index points
    // both into firstOfNew and to the matching entry of freeNumbers. The pointers stay valid
    // because `changed` no longer grows.
    if (block.Number < 0 && fresh.emplace(block.Group, firstOfNew.size()).second) firstOfNew.push_back(&block);
  }
  std::vector<int> freeNumbers;
  for (int b = 0; b < kBlockNumbers; ++b) {
    if (!used[b]) freeNumbers.push_back(b);
  }
  if (firstOfNew.size() > freeNumbers.size()) {
    // With 250 numbers in use and 9 new groups, only 6 are free: the message says 259 blocks,
    // names five places and adds "and 4 more".
    std::string cause = std::string(planeName) + " needs " + std::to_string(countUsed() + firstOfNew.size()) +
                        " blocks, " + std::to_string(kBlockNumbers) + " at most; new ones for ";
    const std::size_t named = std::min(firstOfNew.size(), kRefusalPlacesNamed);
    for (std::size_t k = 0; k < named; ++k) {
      if (k != 0) cause += ", ";
      cause += BlockPlace(firstOfNew[k]->Column, firstOfNew[k]->Row);
    }
    if (firstOfNew.size() > named) cause += " and " + std::to_string(firstOfNew.size() - named) + " more";
    return Failure(std::move(cause));
  }

  std::vector<std::uint8_t> result = layout;
  // The writes below index the buffer directly, so it needs its full used length first. A longer
  // layout keeps its tail.
  if (result.size() < kLayoutBytesUsed) result.resize(kLayoutBytesUsed, 0);
  for (std::size_t k = 0; k < firstOfNew.size(); ++k) {
    const int number = freeNumbers[k];
    used[static_cast<std::size_t>(number)] = true;
    std::uint8_t* at = &result[format.Definitions + kBlockDefinitionBytes * std::size_t(number)];
    // Group holds shown bits only, so the hidden bits of a new definition are written as 0.
    for (int w = 0; w < kWordsPerBlock; ++w) StoreBE16(at + 2 * w, firstOfNew[k]->Group[w]);
  }
  for (const TChangedBlock& block : changed) {
    // The lookup always succeeds, since each block without a number had its words entered in
    // `fresh` above.
    const int number = block.Number >= 0 ? block.Number : freeNumbers[fresh.at(block.Group)];
    result[format.BlockMap + std::size_t(block.Column) * format.BlockRows + block.Row] =
        static_cast<std::uint8_t>(number);
  }
  layout = std::move(result);
  outcome.ChangedBlocks = changed.size();
  outcome.NewDefinitions = firstOfNew.size();
  // Counted again now that reused and newly written numbers are marked too.
  outcome.BlocksUsed = countUsed();
  return outcome;
}

}  // namespace zarquex
