// What only the Windows side of the platform layer does: share modes of the
// files it opens, replacing a file through MoveFileExA, and console bytes
// written to the standard handles.
#ifdef _WIN32

#include <gtest/gtest.h>

#include "platform/windows_api.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/console.h"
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

// Paths with blanks, like "My Documents", are common here.
constexpr const char* kStem = "zarquex win";

// Opens `path` as another program would; closes it when done.
class OtherOpener {
 public:
  OtherOpener(const std::string& path, DWORD access, DWORD share)
      : handle_(::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
        error_(handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
  ~OtherOpener() {
    if (Opened()) ::CloseHandle(handle_);
  }
  OtherOpener(const OtherOpener&) = delete;
  OtherOpener& operator=(const OtherOpener&) = delete;
  bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
  DWORD Error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_;
};

TEST(WindowsFiles, TheRomIsOpenedForReadingAndSharedOnlyWithReaders) {
  TTempDir dir(kStem);
  const std::string rom = dir.File("game rom.bin");
  WriteFileContents(rom, "ROM bytes");
  TFileReadStream stream(rom);
  ASSERT_TRUE(stream.IsOpen()) << stream.OpenError();
  EXPECT_EQ(stream.Size(), 9u);

  // Both others share everything, so only our stream's share mode decides.
  OtherOpener reader(rom, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_TRUE(reader.Opened()) << "another reader was refused: " << reader.Error();
  OtherOpener writer(rom, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(writer.Opened()) << "the ROM could be changed under the reader";
  EXPECT_EQ(writer.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  std::uint8_t bytes[9] = {};
  EXPECT_EQ(stream.Read(bytes, sizeof bytes), 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 9), "ROM bytes");
}

TEST(WindowsFiles, ADirectoryIsNotOpenedAsTheRom) {
  TTempDir dir(kStem);
  fs::create_directory(dir.File("sub"));
  TFileReadStream stream(dir.File("sub"));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.OpenError(), "is a directory");

  TFileReadStream missing(dir.File("missing.bin"));
  EXPECT_FALSE(missing.IsOpen());
  // The system's own words, without FormatMessage's full stop and line end.
  ASSERT_FALSE(missing.OpenError().empty());
  EXPECT_NE(missing.OpenError().back(), '\n');
  EXPECT_NE(missing.OpenError().back(), '.');
}

TEST(WindowsFiles, AFileBeingWrittenCanBeReadButNotWrittenByOthers) {
  TTempDir dir(kStem);
  const std::string path = dir.File("out.png");
  TFileWriteStream out(path);
  ASSERT_TRUE(out.IsOpen()) << out.Error();
  OtherOpener reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_TRUE(reader.Opened()) << reader.Error();
  OtherOpener writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_FALSE(writer.Opened());
  out.Write("png", 3);
  EXPECT_TRUE(out.Close()) << out.Error();
  EXPECT_EQ(ReadFileText(path), "png");
}

TEST(WindowsFiles, ReplacingATargetThatIsHeldOpenFailsAndLeavesItWhole) {
  TTempDir dir(kStem);
  const std::string target = dir.File("Level_07_PlaneA.png");
  WriteFileContents(target, "old picture");
  {
    // A viewer showing the old picture, not letting it be deleted or renamed.
    OtherOpener viewer(target, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(viewer.Opened());
    TReplaceFileStream out(target);
    ASSERT_TRUE(out.IsOpen()) << out.Error();
    out.Write("new picture", 11);
    EXPECT_FALSE(out.Commit());
    EXPECT_FALSE(out.Error().empty());
  }
  EXPECT_EQ(ReadFileText(target), "old picture");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Level_07_PlaneA.png"}) << "temporary file left behind";

  // Once the viewer has let go, the same replacement goes through.
  TReplaceFileStream out(target);
  out.Write("new picture", 11);
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_EQ(ReadFileText(target), "new picture");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Level_07_PlaneA.png"});
}

TEST(WindowsFiles, TheTemporaryFileNeverTakesAnExistingName) {
  TTempDir dir(kStem);
  const std::string target = dir.File("Level_07_PlaneA.png");
  // Whatever already lies where the first temporary name would go stays.
  const std::string squatter = TemporaryNameBeside(target, ::GetCurrentThreadId(), 0);
  WriteFileContents(squatter, "someone else's");
  TReplaceFileStream out(target);
  ASSERT_TRUE(out.IsOpen()) << out.Error();
  EXPECT_NE(out.TemporaryPath(), squatter);
  // Beside the target, and no longer a path than the target's own.
  EXPECT_EQ(out.TemporaryPath().size(), target.size()) << out.TemporaryPath();
  EXPECT_EQ(out.TemporaryPath().rfind(dir.File(""), 0), 0u) << out.TemporaryPath();
  out.Write("mine", 4);
  ASSERT_TRUE(out.Commit()) << out.Error();
  EXPECT_EQ(ReadFileText(target), "mine");
  EXPECT_EQ(ReadFileText(squatter), "someone else's");
}

TEST(WindowsFiles, ProgramDirectoryHoldsThisTestRunner) {
  const std::string dir = ProgramDirectory();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_TRUE(FileExists(dir + "test_platform.exe")) << dir;
}

// Points a standard handle at a file for as long as it lives.
class RedirectedStdHandle {
 public:
  RedirectedStdHandle(DWORD which, const std::string& path) : which_(which), saved_(::GetStdHandle(which)) {
    file_ = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    ::SetStdHandle(which_, file_);
  }
  ~RedirectedStdHandle() {
    ::SetStdHandle(which_, saved_);
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
  }
  RedirectedStdHandle(const RedirectedStdHandle&) = delete;
  RedirectedStdHandle& operator=(const RedirectedStdHandle&) = delete;
  bool Ok() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST(WindowsConsole, LinesReachTheStandardHandlesWithOneCrLfEach) {
  TTempDir dir(kStem);
  const std::string out = dir.File("stdout.txt");
  const std::string err = dir.File("stderr.txt");
  {
    RedirectedStdHandle o(STD_OUTPUT_HANDLE, out);
    RedirectedStdHandle e(STD_ERROR_HANDLE, err);
    ASSERT_TRUE(o.Ok() && e.Ok());
    ConsoleWriteLine("");
    ConsoleWrite("Please wait");
    ConsoleWrite(".");
    ConsoleWriteLine("\r\nDone!");
    ReportError("cannot open ROM image 'x'");
    // Nothing waits in a buffer: the bytes are in the file before any close.
    EXPECT_EQ(ReadFileText(out), "\r\nPlease wait.\r\nDone!\r\n");
  }
  EXPECT_EQ(ReadFileText(out), "\r\nPlease wait.\r\nDone!\r\n");
  EXPECT_EQ(ReadFileText(err), "zarquex: cannot open ROM image 'x'\r\n");
}

}  // namespace
}  // namespace zarquex

#endif  // _WIN32
