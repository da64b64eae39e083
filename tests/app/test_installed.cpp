// Which copies count as installed, through links and dot paths, and where
// an installed copy finds its data.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/installed.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;

// A copy is installed where its folder is a prefix's bin with the prefix's
// share/zarquex beside it, wherever the prefix is.
TEST(IsInstalledCopy, ABinWithTheSharedDataBesideItWhereverThePrefixIs) {
  testsupport::TTempDir dir;
  const fs::path prefix = dir.Path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "zarquex");
  fs::create_directories(dir.Path() / "bare" / "bin");           // a bin alone, as the tests' sandboxes have it
  fs::create_directories(dir.Path() / "build" / "share" / "zarquex");  // a build folder with a share below
  fs::create_directories(dir.Path() / "filed" / "bin");
  fs::create_directories(dir.Path() / "filed" / "share");
  { std::ofstream(dir.Path() / "filed" / "share" / "zarquex") << "not a folder"; }
  fs::create_directory_symlink(prefix, dir.Path() / "linked");
  fs::create_directory_symlink(prefix / "bin", dir.Path() / "tools");  // a link named otherwise to a prefix's bin

  struct Case {
    std::string Program;
    bool Installed;
  } cases[] = {
      {(prefix / "bin").string(), true},
      {(prefix / "bin").string() + "/", true},
      {(prefix / "bin" / ".." / "bin").string() + "/", true},
      {(dir.Path() / "linked" / "bin").string() + "/", true},
      {(dir.Path() / "tools").string() + "/", true},  // what counts is where it resolves to
      {prefix.string() + "/", false},
      {(dir.Path() / "bare" / "bin").string() + "/", false},
      {(dir.Path() / "build").string() + "/", false},
      {(dir.Path() / "filed" / "bin").string() + "/", false},
      {(dir.Path() / "missing" / "bin").string() + "/", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program);
    EXPECT_EQ(IsInstalledCopy(c.Program), c.Installed);
  }
}

TEST(InstalledDataFile, IsTheShareFileBesideTheBinDirectory) {
  testsupport::TTempDir dir;
  fs::create_directories(dir.Path() / "bin");
  fs::create_directories(dir.Path() / "share" / "zarquex");
  const std::string bin = (dir.Path() / "bin").string() + "/";
  EXPECT_EQ(InstalledDataFile(bin, "zarquex/demo.rom"), "");
  fs::create_directory(dir.Path() / "share" / "zarquex" / "demo.rom");  // a directory is no file
  EXPECT_EQ(InstalledDataFile(bin, "zarquex/demo.rom"), "");
  fs::remove(dir.Path() / "share" / "zarquex" / "demo.rom");
  { std::ofstream(dir.Path() / "share" / "zarquex" / "demo.rom") << "rom"; }
  EXPECT_EQ(InstalledDataFile(bin, "zarquex/demo.rom"),
            fs::canonical(dir.Path() / "share" / "zarquex" / "demo.rom").string());
  EXPECT_EQ(InstalledDataFile("", "zarquex/demo.rom"), "");
}

}  // namespace
}  // namespace zarquex
