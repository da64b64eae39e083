/*
 * Checks what the chunk classes have in common: the frame around the data, the class records with
 * their names and ancestry, the registry of known classes, and the copying, resizing and reading
 * of raw data. CRCs are compared with zlib's or with known constants, so the encoder's own code is
 * not its own judge. Most chunks are made with a null picture. The registry is shared by the whole
 * process and the class added to it here is not taken out again, so code that walks it must expect
 * entries after the built-in ten.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "pngwriter/crc.h"
#include "pngwriter/pngwriter.h"
#include "tests/pngwriter/picture_output.h"
#include "tests/support/png_frames.h"

namespace zarquex {
namespace {

using testing::WrittenBy;
using testsupport::FrameData;
using testsupport::ReadChunkFrames;
using Bytes = std::vector<std::uint8_t>;

TEST(ChunkFrame, EndChunkIsTheTwelveKnownBytes) {
  TChunkIEND end(nullptr);
  // With no data, the CRC covers only the four type bytes and is thus the same in every PNG: AE 42
  // 60 82.
  EXPECT_EQ(WrittenBy(end), (Bytes{0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82}));
}

TEST(ChunkFrame, LengthTypeDataAndCrcOverTypeAndDataOnly) {
  TChunk chunk(nullptr);
  TChunkpHYs types(nullptr);
  chunk.CopyFrom(types);  // takes the type bytes "pHYs"
  // 300 is 0x012C, which needs two bytes, so a length written in the wrong byte order would show.
  chunk.SetDataSize(300);
  for (std::uint32_t i = 0; i < 300; ++i) chunk.Data()[i] = static_cast<std::uint8_t>(i * 7);

  const Bytes written = WrittenBy(chunk);
  ASSERT_EQ(written.size(), 12u + 300u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), (Bytes{0, 0, 0x01, 0x2C, 'p', 'H', 'Y', 's'}));
  EXPECT_TRUE(std::equal(chunk.Data().begin(), chunk.Data().end(), written.begin() + 8));
  // zlib's crc32 is chained: the result over the type is the starting value for the data, as if
  // both were one run. The length is left out.
  const uLong expected = crc32(crc32(0, reinterpret_cast<const Bytef*>("pHYs"), 4), chunk.Data().data(), 300);
  // 8 bytes of length and type plus 300 of data put the CRC at 308.
  const std::uint32_t stored = std::uint32_t{written[308]} << 24 | std::uint32_t{written[309]} << 16 |
                               std::uint32_t{written[310]} << 8 | written[311];
  EXPECT_EQ(stored, expected);
}

TEST(Crc, AgreesWithZlibOverEveryByteValueAndSplitRuns) {
  const char check[] = "123456789";  // the CRC-32 check value of ISO 3309
  // AddToCrc works on the bare register: the caller starts it at all ones and inverts it at the
  // end, two steps that zlib's crc32 does itself.
  EXPECT_EQ(~AddToCrc(0xFFFFFFFFu, check, 9), 0xCBF43926u);
  Bytes bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 3));
  const std::uint32_t whole = ~AddToCrc(0xFFFFFFFFu, bytes.data(), 1000);
  EXPECT_EQ(whole, crc32(0, bytes.data(), 1000));
  // The register is carried from run to run as it is. Inverting it between the two calls would
  // spoil the result, so that comes once, after the last.
  const std::uint32_t split = ~AddToCrc(AddToCrc(0xFFFFFFFFu, bytes.data(), 333), bytes.data() + 333, 667);
  EXPECT_EQ(split, whole);
  EXPECT_EQ(AddToCrc(0x12345678u, bytes.data(), 0), 0x12345678u);
  // A length below zero counts as nothing to add, like zero, and must not be taken for a huge
  // unsigned one.
  EXPECT_EQ(AddToCrc(0x12345678u, bytes.data(), -5), 0x12345678u);
}

TEST(ChunkClass, TypeNamesAndNamesFollowTheClass) {
  struct Case {
    const TChunkClass& Class;
    const char* Type;
  };
  const Case cases[] = {
      {TChunkIEND::kClass, "IEND"}, {TChunkIHDR::kClass, "IHDR"}, {TChunkIDAT::kClass, "IDAT"},
      {TChunkPLTE::kClass, "PLTE"}, {TChunkgAMA::kClass, "gAMA"}, {TChunktRNS::kClass, "tRNS"},
      {TChunkpHYs::kClass, "pHYs"}, {TChunktIME::kClass, "tIME"}, {TChunktEXt::kClass, "tEXt"},
      {TChunkzTXt::kClass, "zTXt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Class.TypeName, c.Type);
    const auto chunk = c.Class.Create(nullptr);
    // Compared by address: a class is identified by its one kClass object, not by its type name.
    EXPECT_EQ(&chunk->Class(), &c.Class) << c.Type;
    EXPECT_EQ(chunk->Name(), c.Type);
    EXPECT_EQ(chunk->ChunkTypeName(), c.Type);
  }
  EXPECT_EQ(TChunk::kClass.TypeName, "");
  TChunk bare(nullptr);
  // The plain class has an empty TypeName, but a chunk of it still has four type bytes, all zero.
  // Together with a length of 0 they make the eight zeros below.
  EXPECT_EQ(bare.Name(), std::string(4, '\0'));
  const Bytes written = WrittenBy(bare);
  ASSERT_EQ(written.size(), 12u);
  EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), Bytes(8, 0));
  EXPECT_TRUE(ReadChunkFrames(written, 0).Frames.at(0).CrcMatches);
}

TEST(ChunkClass, InheritanceFollowsTheClassTree) {
  EXPECT_TRUE(TChunkzTXt::kClass.InheritsFrom(TChunktEXt::kClass));
  EXPECT_TRUE(TChunkzTXt::kClass.InheritsFrom(TChunk::kClass));
  // A class counts as inheriting from itself.
  EXPECT_TRUE(TChunkIHDR::kClass.InheritsFrom(TChunkIHDR::kClass));
  EXPECT_FALSE(TChunktEXt::kClass.InheritsFrom(TChunkzTXt::kClass));
  EXPECT_FALSE(TChunkIDAT::kClass.InheritsFrom(TChunkIHDR::kClass));

  TChunkzTXt compressed(nullptr);
  TChunk* chunk = &compressed;
  // A cast to a base class finds the object; an unrelated class or a null pointer gives nullptr.
  EXPECT_EQ(ChunkCast<TChunktEXt>(chunk), &compressed);
  EXPECT_EQ(ChunkCast<TChunkIHDR>(chunk), nullptr);
  EXPECT_EQ(ChunkCast<TChunkIHDR>(static_cast<TChunk*>(nullptr)), nullptr);
}

TEST(Registry, HoldsTheTenClassesInOrderAndTakesMore) {
  const auto known = KnownChunkClasses();
  // At least ten and not exactly ten, since AddKnownChunkClass can lengthen the list.
  ASSERT_GE(known.size(), 10u);
  const char* order[] = {"IEND", "IHDR", "IDAT", "PLTE", "gAMA", "tRNS", "pHYs", "tIME", "tEXt", "zTXt"};
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(known[i]->TypeName, order[i]);
  EXPECT_EQ(FindKnownChunkClass("zTXt"), &TChunkzTXt::kClass);
  EXPECT_EQ(FindKnownChunkClass("sRGB"), nullptr);

  // Static, because the registry hands back this very address and goes on holding it after the
  // test ends.
  static const TChunkClass kCustom{"sRGB", &TChunk::kClass, nullptr};
  AddKnownChunkClass(kCustom);
  EXPECT_EQ(FindKnownChunkClass("sRGB"), &kCustom);
  EXPECT_EQ(KnownChunkClasses().back(), &kCustom);
}

TEST(Chunk, SetDataSizeKeepsTheFirstBytes) {
  TChunk chunk(nullptr);
  chunk.SetDataSize(3);
  chunk.Data()[0] = 1;
  chunk.Data()[1] = 2;
  chunk.Data()[2] = 3;
  // Growing adds zeros behind the kept bytes; shrinking cuts from the end.
  chunk.SetDataSize(5);
  EXPECT_EQ(Bytes(chunk.Data().begin(), chunk.Data().end()), (Bytes{1, 2, 3, 0, 0}));
  chunk.SetDataSize(2);
  EXPECT_EQ(Bytes(chunk.Data().begin(), chunk.Data().end()), (Bytes{1, 2}));
}

TEST(Chunk, CopyFromTakesTypeBytesAndData) {
  TChunktEXt source(nullptr);
  source.SetDataSize(2);
  source.Data()[0] = 0xAB;
  TChunk copy(nullptr);
  copy.CopyFrom(source);
  // Name() follows the copied type bytes while Class() follows the object, so after CopyFrom the
  // two can differ. The frame test uses this to give a plain TChunk the type "pHYs".
  EXPECT_EQ(copy.Name(), "tEXt");
  EXPECT_EQ(Bytes(copy.Data().begin(), copy.Data().end()), (Bytes{0xAB, 0}));
  EXPECT_EQ(&copy.Class(), &TChunk::kClass);  // the class is the object's own
}

// Every chunk class copies only from its own kind: given a chunk of an
// unrelated class, it writes exactly what it wrote before.
TEST(Chunk, CopyFromAnotherClassChangesNothing) {
  // The chunks are filled with values of their own, so that a copy which reset or overwrote a
  // field would change the bytes they write.
  TPNGPicture picture;
  ASSERT_TRUE(picture.CreateImage(ctIndexed, 4, 3, 2));
  picture.WritePixel(1, 1, MakeRgb(255, 0, 0));
  auto* gamma = picture.Chunks.AddChunk<TChunkgAMA>();
  gamma->AssignGamma(45455);
  auto* size = picture.Chunks.AddChunk<TChunkpHYs>();
  size->PixelsPerUnitX = 2835;
  size->UnitSpecifier = 1;
  auto* time = picture.Chunks.AddChunk<TChunktIME>();
  time->Year = 2012;
  time->Month = 11;
  auto* transparency = picture.Chunks.AddChunk<TChunktRNS>();
  transparency->SetDataSize(3);
  auto* text = picture.Chunks.AddChunk<TChunktEXt>();
  text->Keyword = "Title";
  text->Text = "map";
  auto* compressed = picture.Chunks.AddChunk<TChunkzTXt>();
  compressed->Keyword = "Comment";
  compressed->Text = "drawn";
  picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount = 5;

  TChunkIEND end(nullptr);
  TChunkgAMA otherGamma(nullptr);
  TChunktIME otherTime(nullptr);
  otherTime.Year = 1999;
  const TChunk* others[] = {&end, &otherGamma, &otherTime};
  for (TChunk* chunk : picture.Chunks.Items()) {
    if (&chunk->Class() == &TChunkIDAT::kClass || &chunk->Class() == &TChunkIEND::kClass) continue;
    const Bytes before = WrittenBy(*chunk);
    const std::string name(chunk->Name());
    for (const TChunk* other : others) {
      // A source of the chunk's own class is skipped, as there CopyFrom is meant to change the
      // target.
      if (&other->Class() == &chunk->Class()) continue;
      chunk->CopyFrom(*other);
      EXPECT_EQ(WrittenBy(*chunk), before) << name << " copied from " << other->Name();
      EXPECT_EQ(chunk->Name(), name);
    }
  }
  // The header was offered the foreign chunks too, so the picture itself is asked whether its size
  // and the red pixel survived.
  EXPECT_EQ(picture.Width(), 3);
  EXPECT_EQ(picture.ReadPixel(1, 1), MakeRgb(255, 0, 0));
}

TEST(Chunk, ReadChunkTakesDataThenSkipsTheCrc) {
  // Three bytes of data, four of CRC and one that belongs to whatever follows. The read must stop
  // at 3 + 4 = 7 and leave 0x55 alone.
  TMemoryStream stream(Bytes{9, 8, 7, 0xC1, 0xC2, 0xC3, 0xC4, 0x55});
  TChunk chunk(nullptr);
  EXPECT_TRUE(chunk.ReadChunk(stream, 3));
  EXPECT_EQ(Bytes(chunk.Data().begin(), chunk.Data().end()), (Bytes{9, 8, 7}));
  EXPECT_EQ(stream.Position(), 7u);
}

TEST(Chunk, WithoutAPictureIndexAndHeaderAreNone) {
  TChunkIDAT data(nullptr);
  EXPECT_EQ(data.IndexInList(), -1);
  EXPECT_EQ(data.OwnerHeader(), nullptr);
  // Not even the 12 bytes of an empty frame are written.
  EXPECT_TRUE(WrittenBy(data).empty());  // no header: no image data at all
}

TEST(Chunk, FrameDataHelperSeesOneFrame) {
  // The parser the other tests rely on, checked on a frame built by hand.
  const Bytes frame = {0, 0, 0, 2, 'a', 'b', 'c', 'd', 5, 6, 0, 0, 0, 0};
  // The four zeros at the end are not the CRC of this frame. That shows only in CrcMatches and not
  // in Error, so the data can still be read.
  const auto frames = ReadChunkFrames(frame, 0);
  EXPECT_EQ(frames.Error, "");
  ASSERT_EQ(frames.Frames.size(), 1u);
  EXPECT_FALSE(frames.Frames[0].CrcMatches);
  EXPECT_EQ(FrameData(frame), (Bytes{5, 6}));
  // One byte less cuts into the CRC, and a frame that is not whole is an error.
  EXPECT_NE(ReadChunkFrames(Bytes(frame.begin(), frame.end() - 1), 0).Error, "");
  // And on one framed by MakeChunkFrame, whose CRC is zlib's.
  EXPECT_TRUE(ReadChunkFrames(testsupport::MakeChunkFrame("abcd", Bytes{5, 6}), 0).Frames.at(0).CrcMatches);
}

}  // namespace
}  // namespace zarquex
