// Which copies count as installed: the comparison of the program's
// directory with the installed ones, through links and dot paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/installed.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;

TEST(IsInstalledDirectory, MatchesTheSameDirectoryHoweverItIsReached) {
  testsupport::TTempDir dir;
  const fs::path prefix = dir.Path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(dir.Path() / "build");
  fs::create_directory_symlink(prefix, dir.Path() / "linked");
  const std::string bin = (prefix / "bin").string();
  const std::vector<std::string> installed = {(dir.Path() / "missing" / "bin").string(), "", bin};

  struct Case {
    std::string Program;
    bool Installed;
  } cases[] = {
      {bin, true},
      {bin + "/", true},
      {(dir.Path() / "linked" / "bin").string() + "/", true},  // a link on the program's side
      {(prefix / "bin" / ".." / "bin").string(), true},
      {(dir.Path() / "build").string() + "/", false},  // the build folder, an unpacked archive
      {prefix.string(), false},
      {(dir.Path() / "missing" / "bin").string(), false},  // a directory that is not there matches nothing
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Program);
    EXPECT_EQ(IsInstalledDirectory(c.Program, installed), c.Installed);
  }
  // A link on the installed side.
  const std::vector<std::string> linked = {(dir.Path() / "linked" / "bin").string()};
  EXPECT_TRUE(IsInstalledDirectory(bin, linked));
  EXPECT_FALSE(IsInstalledDirectory(bin, {}));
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
