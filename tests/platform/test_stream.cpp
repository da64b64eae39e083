#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/filesystem.h"
#include "platform/stream.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;

using testsupport::ReadFileText;
using testsupport::TTempDir;
using testsupport::WriteFileContents;

TEST(MemoryStream, ReadsWritesAndGrowsWithZeros) {
  TMemoryStream m;
  const std::uint8_t abc[] = {1, 2, 3};
  EXPECT_EQ(m.Write(abc, 3), 3u);
  EXPECT_EQ(m.Position(), 3u);
  m.Seek(6);  // past the end: grows with zero bytes
  EXPECT_EQ(m.Size(), 6u);
  m.Write(abc, 1);
  m.Seek(0);
  std::uint8_t out[10] = {};
  EXPECT_EQ(m.Read(out, 10), 7u);  // delivers what is there, no more
  const std::uint8_t expected[] = {1, 2, 3, 0, 0, 0, 1};
  EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), out));
  EXPECT_EQ(m.Read(out, 1), 0u);  // at the end: nothing, no failure
  m.Seek(1);
  m.Write(abc, 3);  // overwrite in the middle keeps the size
  EXPECT_EQ(m.Size(), 7u);
}

TEST(FileReadStream, ReadsAnywhereAndDeliversNothingPastTheEnd) {
  TTempDir dir;
  std::string bytes(200000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  WriteFileContents(dir.File("rom.bin"), bytes);

  TFileReadStream rom(dir.File("rom.bin"));
  ASSERT_TRUE(rom.IsOpen());
  EXPECT_EQ(rom.Size(), bytes.size());
  // One-byte reads across buffer boundaries and seeks back and forth.
  for (std::uint64_t pos : {0ull, 65535ull, 65536ull, 131071ull, 5ull, 199999ull}) {
    rom.Seek(pos);
    std::uint8_t b = 0;
    ASSERT_EQ(rom.Read(&b, 1), 1u);
    EXPECT_EQ(b, static_cast<std::uint8_t>(bytes[pos])) << pos;
  }
  rom.Seek(199990);
  std::uint8_t tail[32];
  EXPECT_EQ(rom.Read(tail, sizeof tail), 10u);
  rom.Seek(1u << 20);
  EXPECT_EQ(rom.Read(tail, sizeof tail), 0u);
  EXPECT_FALSE(rom.Failed());
}

TEST(FileReadStream, MissingFileOrDirectoryDeliversNothingAndSaysWhy) {
  TTempDir dir;
  TFileReadStream missing(dir.File("nope.bin"));
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_FALSE(missing.OpenError().empty());
  std::uint8_t b = 0;
  EXPECT_EQ(missing.Read(&b, 1), 0u);
#ifndef _WIN32
  fs::create_directory(dir.File("sub"));
  TFileReadStream directory(dir.File("sub"));
  EXPECT_FALSE(directory.IsOpen());
#endif
}

TEST(FileExists, IsTrueForFilesOnly) {
  TTempDir dir;
  WriteFileContents(dir.File("f"), "x");
  fs::create_directory(dir.File("d"));
  EXPECT_TRUE(FileExists(dir.File("f")));
  EXPECT_FALSE(FileExists(dir.File("d")));
  EXPECT_FALSE(FileExists(dir.File("missing")));
  EXPECT_TRUE(DirectoryExists(dir.File("d")));
  EXPECT_FALSE(DirectoryExists(dir.File("f")));
}

TEST(ProgramDirectory, EndsWithASeparatorAndHoldsThisProgram) {
  std::string d = ProgramDirectory();
  ASSERT_FALSE(d.empty());
  EXPECT_TRUE(d.back() == '/' || d.back() == '\\');
  EXPECT_TRUE(DirectoryExists(d));
}

TEST(ReplaceFileStream, ReplacesTheTargetOnlyOnCommit) {
  TTempDir dir;
  const std::string target = dir.File("out.png");
  WriteFileContents(target, "old contents");
  {
    TReplaceFileStream out(target);
    ASSERT_TRUE(out.IsOpen());
    out.Write("new", 3);
    EXPECT_EQ(ReadFileText(target), "old contents");  // untouched until the commit
    EXPECT_EQ(dir.Names().size(), 2u);  // target + temporary
    ASSERT_TRUE(out.Commit()) << out.Error();
  }
  EXPECT_EQ(ReadFileText(target), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});

  {
    TReplaceFileStream abandoned(target);
    abandoned.Write("partial", 7);
  }  // no commit: the temporary goes, the target stays
  EXPECT_EQ(ReadFileText(target), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
}

TEST(ReplaceFileStream, LargeWritesArriveWhole) {
  TTempDir dir;
  std::string big(3 * 1024 * 1024 + 17, 'q');
  TReplaceFileStream out(dir.File("big"));
  for (std::size_t i = 0; i < big.size(); i += 1000) out.Write(big.data() + i, std::min<std::size_t>(1000, big.size() - i));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadFileText(dir.File("big")), big);
}

TEST(ReplaceFileStream, EveryFailingStepIsReportedAndLeavesNoTrace) {
  for (FileOp failing : {FileOp::Create, FileOp::Write, FileOp::Close, FileOp::Rename}) {
    TTempDir dir;
    const std::string target = dir.File("out.png");
    WriteFileContents(target, "old");
    int writes = 0;
    SetFileFaultHook([&](FileOp op) {
      // Fail the second write, so that some bytes did reach the file.
      if (op == FileOp::Write) return failing == FileOp::Write && ++writes == 2;
      return op == failing;
    });
    bool committed = false;
    std::string error;
    {
      TReplaceFileStream out(target);
      std::string chunk(300 * 1024, 'z');  // each write hands a full buffer to the system
      for (int i = 0; i < 4; ++i) out.Write(chunk.data(), chunk.size());
      committed = out.Commit();
      error = out.Error();
    }
    SetFileFaultHook(nullptr);
    EXPECT_FALSE(committed) << static_cast<int>(failing);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileText(target), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"}) << "temporary file left behind";
  }
}

TEST(ReplaceFileStream, TargetInMissingDirectoryFails) {
  TTempDir dir;
  TReplaceFileStream out(dir.File("no/such/dir/out.png"));
  EXPECT_FALSE(out.IsOpen());
  out.Write("x", 1);
  EXPECT_FALSE(out.Commit());
  EXPECT_FALSE(out.Error().empty());
}

}  // namespace
}  // namespace zarquex
