#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pngwriter/pngwriter.h"
#include "tests/pngwriter/picture_output.h"

namespace zarquex {
namespace {

using testing::Order;

// The list's entries as text, e.g. "1 2 2 3"; null entries as "-".
std::string Entries(const TPointerList<int>& list) {
  std::string text;
  for (int* p : list.Items()) text += (text.empty() ? "" : " ") + (p ? std::to_string(*p) : std::string("-"));
  return text;
}

// What the chunk list is built on: insertion anywhere from the front to
// the end (AddChunk), null for an index outside the list (the header of an
// empty picture), the first match's index or -1 (a chunk's place, or none
// once detached), and emptying (RemoveAllChunks).
TEST(PointerList, TheOperationsTheChunkListUses) {
  int values[4] = {0, 1, 2, 3};
  TPointerList<int> list;
  EXPECT_EQ(list.ItemAt(0), nullptr);
  list.InsertAt(&values[2], 0);
  list.InsertAt(&values[0], 0);
  list.InsertAt(&values[1], 1);
  list.InsertAt(&values[3], list.Count());
  EXPECT_EQ(Entries(list), "0 1 2 3");
  EXPECT_EQ(list.ItemAt(-1), nullptr);
  EXPECT_EQ(list.ItemAt(list.Count()), nullptr);

  list.InsertAt(&values[1], 3);
  EXPECT_EQ(list.IndexOf(&values[1]), 1);
  EXPECT_EQ(list.Detach(&values[2]), &values[2]);
  EXPECT_EQ(Entries(list), "0 1 1 3");
  EXPECT_EQ(list.IndexOf(&values[2]), -1);
  EXPECT_EQ(list.Detach(&values[2]), nullptr);

  list.SetCount(0);
  EXPECT_EQ(list.Count(), 0);
}

TEST(AddChunk, EndHeaderDataGiveTheFileOrder) {
  TPNGPicture picture;
  picture.Chunks.AddChunk<TChunkIEND>();
  picture.Chunks.AddChunk<TChunkIHDR>();
  picture.Chunks.AddChunk<TChunkIDAT>();
  EXPECT_EQ(Order(picture), "IHDR IDAT IEND");
  picture.Chunks.AddChunk<TChunkgAMA>();
  EXPECT_EQ(Order(picture), "IHDR gAMA IDAT IEND");
  picture.Chunks.AddChunk<TChunktRNS>();  // no PLTE: just before IDAT
  EXPECT_EQ(Order(picture), "IHDR gAMA tRNS IDAT IEND");
}

TEST(AddChunk, EveryClassFindsItsPlaceInAPalettePicture) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctIndexed, 8, 2, 2));
  EXPECT_EQ(Order(picture), "IHDR PLTE IDAT IEND");
  picture.Chunks.AddChunk<TChunktRNS>();  // after PLTE
  picture.Chunks.AddChunk<TChunkpHYs>();  // after IHDR
  picture.Chunks.AddChunk<TChunktIME>();  // before IEND
  picture.Chunks.AddChunk<TChunktEXt>();
  picture.Chunks.AddChunk<TChunkzTXt>();
  picture.Chunks.AddChunk(TChunk::kClass);  // a bare chunk counts as "any other"
  const std::string bare(4, '\0');
  EXPECT_EQ(Order(picture), "IHDR pHYs PLTE tRNS IDAT tIME tEXt zTXt " + bare + " IEND");
}

TEST(AddChunk, MissingAnchorsMeanFrontAndEnd) {
  TPNGPicture picture;
  picture.Chunks.AddChunk<TChunktEXt>();  // no IEND: at the end
  picture.Chunks.AddChunk<TChunkgAMA>();  // no IHDR: in front
  picture.Chunks.AddChunk<TChunktRNS>();  // no PLTE, IDAT or IHDR: in front
  EXPECT_EQ(Order(picture), "tRNS gAMA tEXt");
  picture.Chunks.AddChunk<TChunkIDAT>();
  picture.Chunks.AddChunk<TChunktRNS>();  // before the first IDAT
  EXPECT_EQ(Order(picture), "tRNS gAMA tEXt tRNS IDAT");
}

TEST(AddChunk, AClassWithoutFactoryAddsNothing) {
  static const TChunkClass kAbstract{"abCD", &TChunk::kClass, nullptr};
  TPNGPicture picture;
  EXPECT_EQ(picture.Chunks.AddChunk(kAbstract), nullptr);
  EXPECT_EQ(picture.Chunks.Count(), 0);
}

TEST(FindChunk, FirstOfTheClassOrDerived) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctTrueColour, 8, 1, 1));
  EXPECT_EQ(picture.Chunks.FindChunk<TChunktEXt>(), nullptr);
  auto* compressed = picture.Chunks.AddChunk<TChunkzTXt>();
  auto* plain = picture.Chunks.AddChunk<TChunktEXt>();
  EXPECT_EQ(picture.Chunks.FindChunk<TChunktEXt>(), compressed);  // derived, and first
  EXPECT_EQ(picture.Chunks.FindChunk<TChunkzTXt>(), compressed);
  EXPECT_EQ(picture.Chunks.FindChunk(TChunk::kClass), picture.Chunks.ChunkAt(0));
  EXPECT_EQ(plain->IndexInList(), 3);
  EXPECT_EQ(picture.Chunks.ChunkAt(plain->IndexInList()), plain);
}

TEST(OwnerHeader, OnlyAHeaderChunkAtEntryZero) {
  TPNGPicture picture;
  auto* data = picture.Chunks.AddChunk<TChunkIDAT>();
  EXPECT_EQ(data->OwnerHeader(), nullptr);  // empty of headers
  auto* header = picture.Chunks.AddChunk<TChunkIHDR>();
  EXPECT_EQ(data->OwnerHeader(), header);
  EXPECT_EQ(picture.HeaderChunk(), header);

  picture.Chunks.InsertAt(data, 0);  // now entry 0 is IDAT
  EXPECT_EQ(data->OwnerHeader(), nullptr);
  EXPECT_FALSE(picture.HasHeaderChunk());
  EXPECT_EQ(picture.Width(), 0);
}

TEST(Detach, ADetachedChunkStaysAliveUntilThePictureFreesIt) {
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctGreyscale, 8, 1, 1));
  auto* gamma = picture.Chunks.AddChunk<TChunkgAMA>();
  EXPECT_EQ(picture.Chunks.Detach(gamma), gamma);
  EXPECT_EQ(gamma->IndexInList(), -1);
  EXPECT_EQ(Order(picture), "IHDR IDAT IEND");
  gamma->AssignGamma(7);  // still a live object
  picture.Chunks.InsertAt(gamma, 1);
  EXPECT_EQ(Order(picture), "IHDR gAMA IDAT IEND");
  picture.RemoveAllChunks();
  EXPECT_EQ(picture.Chunks.Count(), 0);
}

}  // namespace
}  // namespace zarquex
