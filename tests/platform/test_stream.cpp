#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/filesystem.h"
#include "platform/stream.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <unistd.h>
#endif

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

// The two ways a new file is made: with no name until it is complete,
// where the system has such files, and under a temporary name beside the
// target where it has none (forced through the fault seam).
enum class TMade { AsTheSystemAllows, Named };

// Sets the hook for one scope: `fail` as given, and the unnamed file
// refused as well for TMade::Named.
class TMadeHook {
 public:
  explicit TMadeHook(TMade made, TFaultRule fail = nullptr) {
    SetFaultHook([made, fail](TFault op) {
      if (op == TFault::FileUnnamed) return made == TMade::Named;
      return fail && fail(op);
    });
  }
  ~TMadeHook() { SetFaultHook(nullptr); }
  TMadeHook(const TMadeHook&) = delete;
  TMadeHook& operator=(const TMadeHook&) = delete;
};

class ReplaceFileStreamMade : public ::testing::TestWithParam<TMade> {};

TEST_P(ReplaceFileStreamMade, ReplacesOrCreatesTheTargetOnlyOnCommit) {
  const TMadeHook hook(GetParam());
  TTempDir dir;
  const std::string target = dir.File("out.png");
  for (const bool older : {true, false}) {
    SCOPED_TRACE(older ? "an older file" : "a new file");
    std::filesystem::remove(target);
    if (older) WriteFileContents(target, "old contents");
    const std::vector<std::string> before = dir.Names();
    {
      TReplaceFileStream out(target);
      ASSERT_TRUE(out.IsOpen()) << out.Error();
      if (GetParam() == TMade::Named) {
        EXPECT_FALSE(out.Unnamed());
      }
      out.Write("new", 3);
      if (older) {
        EXPECT_EQ(ReadFileText(target), "old contents");  // untouched until the commit
      }
      // Nobody sees the file before it is complete; a named one only under
      // a name of its own.
      std::vector<std::string> seen = before;
      if (!out.Unnamed()) {
        seen.push_back(fs::path(out.TemporaryPath()).filename().string());
        std::sort(seen.begin(), seen.end());
      }
      EXPECT_EQ(dir.Names(), seen);
      ASSERT_TRUE(out.Commit()) << out.Error();
    }
    EXPECT_EQ(ReadFileText(target), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});

    {
      TReplaceFileStream abandoned(target);
      abandoned.Write("partial", 7);
    }  // no commit: nothing of the new file stays, the target stays
    EXPECT_EQ(ReadFileText(target), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
  }
}

TEST_P(ReplaceFileStreamMade, EveryFailingStepIsReportedAndLeavesNoTrace) {
  for (TFault failing :
       {TFault::FileCreate, TFault::FileWrite, TFault::FileSync, TFault::FileClose, TFault::FileRename}) {
    for (const bool older : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(failing)) + (older ? " over an older file" : " a new file"));
      TTempDir dir;
      const std::string target = dir.File("out.png");
      if (older) WriteFileContents(target, "old");
      int writes = 0;
      const TMadeHook hook(GetParam(), [&](TFault op) {
        // Fail the second write, so that some bytes did reach the file.
        if (op == TFault::FileWrite) return failing == TFault::FileWrite && ++writes == 2;
        return op == failing;
      });
      bool committed = false, refused = true;
      std::string error;
      {
        TReplaceFileStream out(target);
        refused = out.CreateRefused();
        std::string chunk(300 * 1024, 'z');  // each write hands a full buffer to the system
        for (int i = 0; i < 4; ++i) out.Write(chunk.data(), chunk.size());
        committed = out.Commit();
        error = out.Error();
      }
      EXPECT_FALSE(committed);
      EXPECT_FALSE(refused);
      EXPECT_FALSE(error.empty());
      if (older) {
        EXPECT_EQ(ReadFileText(target), "old");
      }
      EXPECT_EQ(dir.Names(), older ? std::vector<std::string>{"out.png"} : std::vector<std::string>{})
          << "temporary file left behind";
    }
  }
}

// The data is synced before the name moves (a failure there is above); the
// folder's names after it, so that its failure leaves the new file in
// place. A file system that cannot sync at all fails nothing and says so.
TEST_P(ReplaceFileStreamMade, TheFolderIsSyncedOnceTheFileHasItsName) {
#ifdef _WIN32
  // Windows has no folder to sync: the rename itself is written through.
  GTEST_SKIP() << "no folder sync on Windows";
#endif
  for (const TFault failing : {TFault::FolderSync, TFault::SyncUnsupported}) {
    for (const bool older : {true, false}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(failing)) + (older ? " over an older file" : " a new file"));
      TTempDir dir;
      const std::string target = dir.File("out.png");
      if (older) WriteFileContents(target, "old");
      const TMadeHook hook(GetParam(), [&](TFault op) { return op == failing; });
      TReplaceFileStream out(target);
      out.Write("new", 3);
      const bool committed = out.Commit();
      if (failing == TFault::FolderSync) {
        EXPECT_FALSE(committed);
        EXPECT_EQ(out.Error(), "sync failed: injected failure");
      } else {
        EXPECT_TRUE(committed) << out.Error();
        EXPECT_FALSE(out.Unsynced().empty());
      }
      EXPECT_EQ(ReadFileText(target), "new");
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
    }
  }
}

TEST_P(ReplaceFileStreamMade, ANameTakenByADirectoryFailsAtTheCommit) {
  const TMadeHook hook(GetParam());
  TTempDir dir;
  std::filesystem::create_directory(dir.File("out.png"));
  {
    TReplaceFileStream out(dir.File("out.png"));
    out.Write("x", 1);
    EXPECT_FALSE(out.Commit());
    EXPECT_FALSE(out.Error().empty());
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"out.png"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("out.png")));
}

INSTANTIATE_TEST_SUITE_P(BothWays, ReplaceFileStreamMade, ::testing::Values(TMade::AsTheSystemAllows, TMade::Named),
                         [](const ::testing::TestParamInfo<TMade>& made) {
                           return made.param == TMade::Named ? "Named" : "AsTheSystemAllows";
                         });

TEST(ReplaceFileStream, LargeWritesArriveWhole) {
  TTempDir dir;
  std::string big(3 * 1024 * 1024 + 17, 'q');
  TReplaceFileStream out(dir.File("big"));
  for (std::size_t i = 0; i < big.size(); i += 1000) out.Write(big.data() + i, std::min<std::size_t>(1000, big.size() - i));
  ASSERT_TRUE(out.Commit());
  EXPECT_EQ(ReadFileText(dir.File("big")), big);
}

TEST(ReplaceFileStream, TargetInMissingDirectoryFails) {
  TTempDir dir;
  TReplaceFileStream out(dir.File("no/such/dir/out.png"));
  EXPECT_FALSE(out.IsOpen());
  EXPECT_FALSE(out.CreateRefused());  // a missing folder is no refusal
  out.Write("x", 1);
  EXPECT_FALSE(out.Commit());
  EXPECT_FALSE(out.Error().empty());
}

// A folder that refuses new files is told apart from every other failure,
// so that the map job may try the current directory instead.
TEST(ReplaceFileStream, TellsAFolderThatRefusesNewFilesApart) {
  TTempDir dir;
  std::string refusing;
#ifndef _WIN32
  if (::geteuid() != 0) {
    refusing = dir.File("read-only");
    std::filesystem::create_directory(refusing);
    std::filesystem::permissions(refusing, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  } else if (DirectoryExists("/sys")) {
    refusing = "/sys";  // sysfs takes no new files, not even from root
  }
#endif
  if (refusing.empty()) GTEST_SKIP() << "no folder here refuses a new file";
  TReplaceFileStream out(refusing + "/out.png");
  EXPECT_FALSE(out.IsOpen());
  EXPECT_TRUE(out.CreateRefused()) << out.Error();
  EXPECT_FALSE(out.Error().empty());
  EXPECT_FALSE(out.Commit());
}

}  // namespace
}  // namespace zarquex
