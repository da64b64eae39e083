// Paths that name something other than a regular file: the ROM path is
// refused for them at once, and a read stream never waits on one.
#include <gtest/gtest.h>

#include <string>

#include "platform/filesystem.h"
#include "platform/stream.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#endif

namespace zarquex {
namespace {

using testsupport::TTempDir;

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
    TFileKind Kind;
  } cases[] = {
      {dir.File("rom.bin"), TFileKind::Regular},   {dir.File("link-to-file"), TFileKind::Regular},
      {dir.File("d"), TFileKind::Directory},       {dir.File("link-to-dir"), TFileKind::Directory},
      {dir.File("missing"), TFileKind::Missing},   {dir.File("dangling"), TFileKind::Missing},
      {dir.File("fifo"), TFileKind::Other},        {dir.File("link-to-fifo"), TFileKind::Other},
      {"/dev/null", TFileKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(FileKindOf(c.Path), c.Kind) << c.Path;
  if (socket.Bound()) {
    EXPECT_EQ(FileKindOf(dir.File("sock")), TFileKind::Other);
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
  EXPECT_EQ(FileKindOf(dir.File("rom.bin")), TFileKind::Regular);
  EXPECT_EQ(FileKindOf(dir.Path().string()), TFileKind::Directory);
  EXPECT_EQ(FileKindOf(dir.File("missing")), TFileKind::Missing);
  EXPECT_EQ(FileKindOf("NUL"), TFileKind::Other);
  TFileReadStream stream("NUL");
  EXPECT_FALSE(stream.IsOpen());
}

#endif

}  // namespace
}  // namespace zarquex
