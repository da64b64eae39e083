// Paths that name something other than a regular file: the ROM path is
// refused for them at once, and a read stream never waits on one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "platform/stream.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#endif

namespace zarquex {
namespace {

using testsupport::TTempDir;

// The kind, or "missing: <the system's words>" when the path reaches nothing.
std::string KindText(const std::string& path) {
  const TResult<TFileKind> kind = FileKindOf(path);
  if (!kind) return "missing: " + kind.Cause();
  switch (*kind) {
    case TFileKind::Regular: return "regular";
    case TFileKind::Directory: return "directory";
    case TFileKind::Other: return "other";
  }
  return "?";
}

#ifndef _WIN32

// A listening socket file at `path`, closed with the object.
class TSocketFile {
 public:
  explicit TSocketFile(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~TSocketFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocketFile(const TSocketFile&) = delete;
  TSocketFile& operator=(const TSocketFile&) = delete;
  bool Bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

TEST(FileKind, FollowsLinksAndTellsFilesFromEverythingElse) {
  TTempDir dir;
  ASSERT_TRUE(testsupport::WriteFileContents(dir.File("rom.bin"), std::string("ROM")));
  std::filesystem::create_directory(dir.File("d"));
  std::filesystem::create_symlink(dir.File("rom.bin"), dir.File("link-to-file"));
  std::filesystem::create_symlink(dir.File("d"), dir.File("link-to-dir"));
  std::filesystem::create_symlink(dir.File("gone"), dir.File("dangling"));
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.File("fifo"), dir.File("link-to-fifo"));
  TSocketFile socket(dir.File("sock"));

  const struct {
    std::string Path;
    std::string Kind;
  } cases[] = {
      {dir.File("rom.bin"), "regular"},
      {dir.File("link-to-file"), "regular"},
      {dir.File("d"), "directory"},
      {dir.File("link-to-dir"), "directory"},
      {dir.File("missing"), "missing: " + std::string(std::strerror(ENOENT))},
      {dir.File("dangling"), "missing: " + std::string(std::strerror(ENOENT))},
      {dir.File("fifo"), "other"},
      {dir.File("link-to-fifo"), "other"},
      {"/dev/null", "other"},
  };
  for (const auto& c : cases) EXPECT_EQ(KindText(c.Path), c.Kind) << c.Path;
  if (socket.Bound()) {
    EXPECT_EQ(KindText(dir.File("sock")), "other");
  }
}

// Opening a FIFO for reading normally waits until someone opens it for
// writing; this test would hang if the stream did.
TEST(FileReadStream, RefusesAFifoOrADeviceWithoutWaiting) {
  TTempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  for (const std::string& path : {dir.File("fifo"), std::string("/dev/zero")}) {
    TFileReadStream stream(path);
    EXPECT_FALSE(stream.IsOpen()) << path;
    EXPECT_EQ(stream.OpenError(), "is not a regular file") << path;
    std::uint8_t byte = 0;
    EXPECT_EQ(stream.Read(&byte, 1), 0u) << path;
  }
}

#else

TEST(FileKind, TellsDevicesFromFiles) {
  TTempDir dir;
  ASSERT_TRUE(testsupport::WriteFileContents(dir.File("rom.bin"), std::string("ROM")));
  EXPECT_EQ(KindText(dir.File("rom.bin")), "regular");
  EXPECT_EQ(KindText(dir.Path().string()), "directory");
  EXPECT_TRUE(KindText(dir.File("missing")).starts_with("missing: ")) << KindText(dir.File("missing"));
  EXPECT_EQ(KindText("NUL"), "other");
  TFileReadStream stream("NUL");
  EXPECT_FALSE(stream.IsOpen());
}

#endif

// A folder for the pictures is made as `mkdir -p` makes it: every missing
// folder above it too, an existing one left as it is; where one cannot be
// made, the cause says which and why.
TEST(MakeDirectories, MakesEveryMissingFolderOrSaysWhichCannotBe) {
  TTempDir dir;
  ASSERT_TRUE(testsupport::WriteFileContents(dir.File("file"), std::string("x")));
  const std::string sep = dir.File("a").substr(dir.Path().string().size(), 1);
  struct Case {
    std::string path;
    std::string cause;  // "" for made
  };
  const Case cases[] = {
      {dir.File("a") + sep + "b" + sep + "c", ""},
      {dir.File("a") + sep + "b" + sep + "c", ""},  // there already
      {dir.File("a") + sep + sep + "d" + sep, ""},   // doubled and trailing separators
      {dir.File("a") + sep + "." + sep + "e", ""},
#ifndef _WIN32  // Windows words a path through a file otherwise
      {dir.File("file") + sep + "x", NotADirectoryCause()},
      {dir.File("file") + sep + "x" + sep + "y", "cannot make '" + dir.File("file") + sep + "x': " + NotADirectoryCause()},
      {dir.File("file"), NotADirectoryCause()},
#endif
  };
  for (const Case& c : cases) {
    const TResult<void> made = MakeDirectories(c.path);
    EXPECT_EQ(made ? std::string() : made.Cause(), c.cause) << c.path;
    if (c.cause.empty()) {
      EXPECT_EQ(KindText(c.path), "directory") << c.path;
    }
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a", "file"}));
}

}  // namespace
}  // namespace zarquex
