#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "format/layout.h"
#include "platform/byteorder.h"
#include "rom/block_rebuild.h"

namespace zarquex {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

constexpr std::size_t kTail = 16;  // bytes past 0x7000 that no map describes

std::size_t MapAt(TPlane plane, int column, int row) {
  return plane == TPlane::A ? kPlaneABlockMap + 16 * std::size_t(column) + row
                            : kPlaneBBlockMap + 8 * std::size_t(column) + row;
}
std::size_t DefinitionAt(TPlane plane, int number) {
  return (plane == TPlane::A ? kPlaneADefinitions : kPlaneBDefinitions) + 32 * std::size_t(number);
}

// Plane A: block 1 is a word with the hidden bits 9, 10 and 14 set in every
// cell, block 2 pattern 5 with both flips; block 1 is placed at block
// 0,0 and 3,0, block 2 at 1,0, every other position is block 0 (zero
// words). Plane B: block 7 (pattern 9) at 0,0. A tail follows the maps.
Bytes SmallLayout() {
  Bytes layout(kLayoutBytesUsed + kTail, 0);
  for (int k = 0; k < 16; ++k) {
    StoreBE16(&layout[DefinitionAt(TPlane::A, 1) + 2 * k], 0x4601);
    StoreBE16(&layout[DefinitionAt(TPlane::A, 2) + 2 * k], 0x1805);
    StoreBE16(&layout[DefinitionAt(TPlane::B, 7) + 2 * k], 0x0009);
  }
  layout[MapAt(TPlane::A, 0, 0)] = 1;
  layout[MapAt(TPlane::A, 3, 0)] = 1;
  layout[MapAt(TPlane::A, 1, 0)] = 2;
  layout[MapAt(TPlane::B, 0, 0)] = 7;
  for (std::size_t k = 0; k < kTail; ++k) layout[kLayoutBytesUsed + k] = static_cast<std::uint8_t>(0xF0 + k);
  return layout;
}

// The words as the Tiled map shows them.
Words Shown(std::span<const std::uint8_t> layout, TPlane plane) {
  Words words = PlaneWords(layout, plane);
  for (std::uint16_t& w : words) w &= kShownWordBits;
  return words;
}

void SetCell(Words& words, int column, int row, std::uint16_t word) {
  words[std::size_t(row) * kLayoutTileColumns + std::size_t(column)] = word;
}
void SetBlock(Words& words, int blockColumn, int blockRow, std::uint16_t word) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) SetCell(words, 4 * blockColumn + c, 4 * blockRow + r, word);
  }
}
std::uint16_t Cell(const Words& words, int column, int row) {
  return words[std::size_t(row) * kLayoutTileColumns + std::size_t(column)];
}

TEST(PlaneWords, LayBlocksOutAsTheMapsShowThem) {
  const Bytes layout = SmallLayout();
  const Words a = PlaneWords(layout, TPlane::A);
  EXPECT_EQ(Cell(a, 0, 0), 0x4601);   // full words, hidden bits and all
  EXPECT_EQ(Cell(a, 7, 3), 0x1805);   // block 1,0: columns 4-7, rows 0-3
  EXPECT_EQ(Cell(a, 12, 0), 0x4601);  // block 3,0
  EXPECT_EQ(Cell(a, 12, 4), 0);       // block 3,1 is block 0
  const Words b = PlaneWords(layout, TPlane::B);
  EXPECT_EQ(Cell(b, 3, 3), 0x0009);
  EXPECT_EQ(a.size(), 2048u * 64);
  EXPECT_EQ(b.size(), 2048u * 32);  // the rows plane B stores
  // A short layout reads as zeros past its end, as the pictures draw it.
  const Bytes cut(layout.begin(), layout.begin() + kPlaneABlockMap + 1);
  EXPECT_EQ(Cell(PlaneWords(cut, TPlane::A), 0, 0), 0x4601);
  EXPECT_EQ(Cell(PlaneWords(cut, TPlane::A), 12, 0), 0);
}

TEST(RebuildPlane, UnchangedWordsLeaveTheLayoutAsItWas) {
  const Bytes full = SmallLayout();
  const Bytes cut(full.begin(), full.begin() + 0x5000);  // shorter than the maps
  for (const Bytes& original : {full, cut}) {
    for (const TPlane plane : {TPlane::A, TPlane::B}) {
      Bytes layout = original;
      const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, plane, Shown(original, plane));
      ASSERT_TRUE(outcome) << outcome.Cause();
      EXPECT_EQ(layout, original);
      EXPECT_EQ(outcome->ChangedCells, 0u);
      EXPECT_EQ(outcome->NewDefinitions, 0u);
    }
  }
  Bytes layout = full;
  const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, TPlane::A, Shown(full, TPlane::A));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->BlocksUsed, 3u);  // blocks 0, 1 and 2
}

// Each edit of plane A of the small layout, and where its block ends up.
TEST(RebuildPlane, PlacesEditedBlocks) {
  const struct {
    const char* what;
    std::uint16_t word;  // given to every cell of block 3,0 (block 1 until now)
    int number;          // the block number it gets
    std::size_t changedBlocks;
    std::size_t newDefinitions;
  } cases[] = {
      {"the words block 1 shows: it stays, hidden bits and all", 0x0001, 1, 0, 0},
      {"hidden bits given are ignored", 0x4601, 1, 0, 0},
      {"words of another block in use", 0x1805, 2, 1, 0},
      {"zero words: block 0", 0x0000, 0, 1, 0},
      {"new words: the lowest number nothing uses", 0x8123, 3, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes original = SmallLayout();
    Bytes layout = original;
    Words words = Shown(original, TPlane::A);
    SetBlock(words, 3, 0, c.word);
    const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, TPlane::A, words);
    ASSERT_TRUE(outcome) << outcome.Cause();
    EXPECT_EQ(layout[MapAt(TPlane::A, 3, 0)], c.number);
    EXPECT_EQ(outcome->NewDefinitions, c.newDefinitions);
    EXPECT_EQ(outcome->ChangedBlocks, c.changedBlocks);
    // Only the map byte and a new definition differ; the old block 0,0
    // keeps block 1 with its hidden bits; plane B and the tail stay.
    std::size_t differing = 0;
    for (std::size_t k = 0; k < layout.size(); ++k) differing += layout[k] != original[k] ? 1 : 0;
    EXPECT_LE(differing, 1 + 32 * c.newDefinitions);
    EXPECT_EQ(layout[MapAt(TPlane::A, 0, 0)], 1);
    EXPECT_EQ(ReadBE16(layout, DefinitionAt(TPlane::A, 1)), 0x4601);
    const Words after = Shown(layout, TPlane::A);
    EXPECT_EQ(Cell(after, 13, 2), c.word & kShownWordBits);
  }
}

TEST(RebuildPlane, SharesNewWordsAndReusesNumbersNoLongerUsed) {
  const Bytes original = SmallLayout();
  Bytes layout = original;
  Words words = Shown(original, TPlane::A);
  // Block 1 at 0,0 and 3,0 both change: number 1 falls free. Three new
  // groups of words, two positions sharing one of them.
  SetBlock(words, 0, 0, 0x2011);
  SetBlock(words, 3, 0, 0x2011);
  SetBlock(words, 5, 2, 0x2022);
  SetBlock(words, 511, 15, 0x2033);
  SetCell(words, 4, 0, 0x0001);  // one cell of block 2 at 1,0 is no longer block 2's
  const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, TPlane::A, words);
  ASSERT_TRUE(outcome) << outcome.Cause();
  EXPECT_EQ(outcome->ChangedBlocks, 5u);
  EXPECT_EQ(outcome->ChangedCells, 16u * 4 + 1);
  EXPECT_EQ(outcome->NewDefinitions, 4u);
  EXPECT_EQ(outcome->BlocksUsed, 5u);  // 0 and the four new ones
  // Numbers in use afterwards: 0 (everywhere else); 1 and 2 are free, and
  // new words take 1, 2, 3, 4 in map order, column after column.
  EXPECT_EQ(layout[MapAt(TPlane::A, 0, 0)], 1);
  EXPECT_EQ(layout[MapAt(TPlane::A, 1, 0)], 2);
  EXPECT_EQ(layout[MapAt(TPlane::A, 3, 0)], 1);
  EXPECT_EQ(layout[MapAt(TPlane::A, 5, 2)], 3);
  EXPECT_EQ(layout[MapAt(TPlane::A, 511, 15)], 4);
  EXPECT_EQ(Shown(layout, TPlane::A), words);
  EXPECT_TRUE(std::equal(original.begin() + kPlaneBDefinitions, original.begin() + kPlaneABlockMap,
                         layout.begin() + kPlaneBDefinitions));
  EXPECT_TRUE(std::equal(original.begin() + kPlaneBBlockMap, original.end(), layout.begin() + kPlaneBBlockMap));
}

TEST(RebuildPlane, FillsAShortLayoutOnlyWhenItChanges) {
  const Bytes full = SmallLayout();
  const Bytes cut(full.begin(), full.begin() + 0x6100);  // plane B's map cut short
  Bytes layout = cut;
  Words words = Shown(cut, TPlane::B);
  SetBlock(words, 400, 7, 0x2044);  // a position past the cut
  const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, TPlane::B, words);
  ASSERT_TRUE(outcome) << outcome.Cause();
  ASSERT_EQ(layout.size(), kLayoutBytesUsed);
  EXPECT_TRUE(std::equal(cut.begin(), cut.begin() + kPlaneBDefinitions, layout.begin()));
  EXPECT_EQ(Shown(layout, TPlane::B), words);
  EXPECT_EQ(layout[MapAt(TPlane::B, 0, 0)], 7);
}

TEST(RebuildPlane, RefusesWhatTheLayoutCannotHold) {
  const Bytes original = SmallLayout();
  Words tooMany = Shown(original, TPlane::A);
  for (int column = 0; column < 300; ++column) SetBlock(tooMany, column, 3, static_cast<std::uint16_t>(0x2000 + column));
  const struct {
    const char* what;
    TPlane plane;
    Words words;
    std::string cause;
  } cases[] = {
      // Blocks 0, 1 and 2 stay in use: 3 + 300 needed.
      {"more than 256 blocks", TPlane::A, tooMany,
       "plane A needs 303 blocks, 256 at most; new ones for block 0,3 (x 0, y 96), block 1,3 (x 32, y 96), "
       "block 2,3 (x 64, y 96), block 3,3 (x 96, y 96), block 4,3 (x 128, y 96) and 295 more"},
      {"plane B given as many rows as plane A", TPlane::B, Shown(original, TPlane::A),
       "plane B: 131072 words given for its 65536 cells"},
      {"too few words", TPlane::A, Words(100), "plane A: 100 words given for its 131072 cells"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes layout = original;
    const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, c.plane, c.words);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.Cause(), c.cause);
    EXPECT_EQ(layout, original);
  }
}

TEST(RebuildPlane, TakesEveryOneOf256Numbers) {
  const Bytes original = SmallLayout();
  Bytes layout = original;
  Words words = Shown(original, TPlane::A);
  // 253 new groups besides blocks 0, 1 and 2: exactly 256.
  for (int k = 0; k < 253; ++k) SetBlock(words, 100 + k, 5, static_cast<std::uint16_t>(0x2000 + k));
  const TResult<TPlaneRebuild> outcome = RebuildPlane(layout, TPlane::A, words);
  ASSERT_TRUE(outcome) << outcome.Cause();
  EXPECT_EQ(outcome->BlocksUsed, 256u);
  EXPECT_EQ(Shown(layout, TPlane::A), words);
}

}  // namespace
}  // namespace zarquex
