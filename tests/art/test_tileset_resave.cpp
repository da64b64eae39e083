// The tileset as zarquex writes it (16-bit RGBA, or a palette picture with
// --indexed), saved again by image programs that change its form on the
// way (Pillow: Debian's python3-pil; ImageMagick: Debian's imagemagick),
// must read back as no change at all; and an edit made with one of them
// comes back as exactly the pattern it touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sheets/sheet_files.h"
#include "art/png_read.h"
#include "art/tileset_diff.h"
#include "art_fixtures.h"
#include "render/sheets.h"
#include "run_program.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

namespace fs = std::filesystem;
using namespace testsupport;

constexpr int kCount = 480;

// Every file named `name` in a folder of the PATH.
std::vector<std::string> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::vector<std::string> found;
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    std::error_code error;
    if (end > start && fs::is_regular_file(candidate, error)) found.push_back(candidate.string());
    start = end + 1;
  }
  return found;
}

class TilesetResave : public ::testing::Test {
 protected:
  void SetUp() override {
    palette_[9] = 0;  // an opaque black, which a converter must keep apart from the transparent pixels
    const TOutputPlace place{dir_.Path().string() + "/"};
    for (const auto& [name, format] : {std::pair{"rgba16.png", TMapFormat::Rgba16}, std::pair{"indexed.png", TMapFormat::Indexed}}) {
      TPictureJob job;
      job.Format = format;
      const TResult<TSavedPicture> saved = SaveSheetFile(DrawTileset(patterns_), TSheetView{}, palette_, place, name, job);
      ASSERT_TRUE(saved.Ok()) << saved.Cause();
    }
  }

  // A Python 3 that has Pillow; a failure naming the package when none has.
  std::optional<std::string> PillowPython() const {
    for (const std::string& python : OnPath("python3")) {
      if (testing::RunProgram(python, {"-c", "import PIL"}, dir_.Path().string()).Status == 0) return python;
    }
    ADD_FAILURE() << "no python3 with Pillow on the PATH: install the Debian package python3-pil";
    return std::nullopt;
  }

  // Runs a Pillow script with the folder's files as argv[1:].
  bool Pillow(const std::string& script, const std::vector<std::string>& files) const {
    const std::optional<std::string> python = PillowPython();
    if (!python) return false;
    std::vector<std::string> args = {"-c", "import sys\nfrom PIL import Image\n" + script};
    args.insert(args.end(), files.begin(), files.end());
    const testing::TRunResult r = testing::RunProgram(*python, args, dir_.Path().string());
    EXPECT_EQ(r.Status, 0) << script << "\n" << r.Err;
    return r.Status == 0;
  }

  bool Convert(const std::vector<std::string>& args) const {
    const std::vector<std::string> found = OnPath("convert");
    if (found.empty()) {
      ADD_FAILURE() << "convert is not on the PATH: install the Debian package imagemagick";
      return false;
    }
    const testing::TRunResult r = testing::RunProgram(found[0], args, dir_.Path().string());
    EXPECT_EQ(r.Status, 0) << r.Err;
    return r.Status == 0;
  }

  // The PNG colour type and bit depth of a file in the folder.
  std::pair<int, int> FormOf(const std::string& name) const {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir_.File(name));
    if (bytes.size() < 26) return {-1, -1};
    return {bytes[25], bytes[24]};
  }

  struct TDiff {
    std::vector<TPatternChange> Changes;
    std::vector<std::string> Refusals;
  };
  TDiff Diff(const std::string& name) const {
    TDiff diff;
    const TResult<TRgbaImage> image = ReadPngRgba8(ReadFileBytes(dir_.File(name)), 256 * 256);
    if (!image) {
      diff.Refusals.push_back(name + ": " + image.Cause());
      return diff;
    }
    diff.Changes = TilesetChanges(*image, patterns_, kCount, palette_, palette_, name,
                                  [&](std::string text) { diff.Refusals.push_back(std::move(text)); });
    return diff;
  }

  TTempDir dir_{"zarquex-resave"};
  std::vector<std::uint8_t> patterns_ = CountingPatterns(kCount);
  TPalette palette_ = DistinctConsolePalette();
};

TEST_F(TilesetResave, ReSavedInAnyFormTheTilesetChangesNothing) {
  struct Case {
    const char* what;
    std::function<bool()> save;
    const char* file;
    std::pair<int, int> form;  // colour type, bit depth of the saved file
  };
  const Case cases[] = {
      {"as written, 16-bit RGBA", [] { return true; }, "rgba16.png", {6, 16}},
      {"as written with --indexed", [] { return true; }, "indexed.png", {3, 8}},
      {"Pillow, RGBA opened and saved", [&] { return Pillow("Image.open(sys.argv[1]).save(sys.argv[2])", {"rgba16.png", "pil_rgba.png"}); },
       "pil_rgba.png", {6, 8}},
      {"Pillow, the palette picture opened and saved",
       [&] { return Pillow("Image.open(sys.argv[1]).save(sys.argv[2])", {"indexed.png", "pil_p.png"}); }, "pil_p.png", {3, 8}},
      {"Pillow, the palette picture saved as RGBA",
       [&] { return Pillow("Image.open(sys.argv[1]).convert('RGBA').save(sys.argv[2])", {"indexed.png", "pil_p_rgba.png"}); },
       "pil_p_rgba.png", {6, 8}},
      {"ImageMagick, RGBA saved as a palette picture", [&] { return Convert({"rgba16.png", "PNG8:im_p.png"}); },
       "im_p.png", {3, 8}},
      {"ImageMagick, RGBA at 8 bits", [&] { return Convert({"rgba16.png", "PNG32:im_rgba8.png"}); }, "im_rgba8.png", {6, 8}},
      {"ImageMagick, the palette picture as 16-bit RGBA", [&] { return Convert({"indexed.png", "PNG64:im_rgba16.png"}); },
       "im_rgba16.png", {6, 16}},
      {"ImageMagick, interlaced", [&] { return Convert({"rgba16.png", "-interlace", "PNG", "PNG32:im_adam7.png"}); },
       "im_adam7.png", {6, 8}},
  };
  for (const Case& c : cases) {
    if (!c.save()) continue;
    EXPECT_EQ(FormOf(c.file), c.form) << c.what << ": not the form this case is about";
    const TDiff diff = Diff(c.file);
    EXPECT_TRUE(diff.Changes.empty()) << c.what << ": " << diff.Changes.size() << " patterns changed";
    for (const std::string& refusal : diff.Refusals) ADD_FAILURE() << c.what << ": " << refusal;
  }
  const std::vector<std::uint8_t> adam7 = ReadFileBytes(dir_.File("im_adam7.png"));
  ASSERT_GT(adam7.size(), 28u);
  EXPECT_EQ(adam7[28], 1) << "the interlaced picture is not interlaced";
}

TEST_F(TilesetResave, AnEditSavedByAnImageProgramComesBackAsItsPattern) {
  // Pixel (3, 5) of pattern 0x12A painted in both copies with colour index
  // 9 of each line (line 0's is the opaque black), and pixel (0, 0) of
  // pattern 5 erased in line 1's copy only.
  const std::string script =
      "im = Image.open(sys.argv[1]).convert('RGBA')\n"
      "im.putpixel((83, 77), (0, 0, 0, 255))\n"
      "im.putpixel((83, 205), (32, 96, 224, 255))\n"
      "im.putpixel((40, 128), (0, 0, 0, 0))\n"
      "im.save(sys.argv[2])\n";
  ASSERT_EQ(palette_[16 + 9], MakeRgb(32, 96, 224));
  ASSERT_TRUE(Pillow(script, {"indexed.png", "edited.png"}));
  const TDiff diff = Diff("edited.png");
  for (const std::string& refusal : diff.Refusals) ADD_FAILURE() << refusal;
  ASSERT_EQ(diff.Changes.size(), 2u);
  EXPECT_EQ(diff.Changes[0].Number, 5);
  EXPECT_EQ(diff.Changes[1].Number, 0x12A);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(PatternIndex(diff.Changes[0].Bytes, 0, x, y), x + y == 0 ? 0 : PatternIndex(patterns_, 5, x, y));
      EXPECT_EQ(PatternIndex(diff.Changes[1].Bytes, 0, x, y), x == 3 && y == 5 ? 9 : PatternIndex(patterns_, 0x12A, x, y));
    }
  }
}

}  // namespace
}  // namespace zarquex
