#include "app/extract_map.h"

#include <algorithm>
#include <memory>
#include <span>

#include "app/console_text.h"
#include "platform/console.h"
#include "platform/filesystem.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "pngwriter/pngwriter.h"
#include "render/vdp.h"
#include "rom/resources.h"
#include "rom/romimage.h"

namespace zarquex {

namespace {

TStripBuffer gStripBuffer{};  // 1 MiB; static storage keeps it off the stack

}  // namespace

TStripBuffer& StripBuffer() { return gStripBuffer; }

void CopyStrip(const TStripBuffer& strip, int stripIndex, TPNGPicture& picture) {
  const int left = stripIndex * kStripSize;
  for (int y = 0; y < kStripSize; ++y) {
    const RgbValue* row = strip.data() + static_cast<std::size_t>(y) * kStripSize;
    picture.WritePixelRun(left, y, std::span(row, kStripSize));
    std::uint8_t* alpha = picture.AlphaRowPointer(y) + left;
    for (int x = 0; x < kStripSize; ++x) alpha[x] = row[x] != 0 ? 255 : 0;
  }
}

bool CreateMapPicture(TPNGPicture& picture) {
  if (!picture.CreateImage(6, 16, kMapWidth, kMapHeight)) return false;
  picture.DeflateLevel = 9;
  picture.FilterSet = 0;
  picture.CompressionThreads = 0;  // every hardware thread; the bytes do not depend on it
  return true;
}

std::string MapFileName(std::uint8_t level, const std::string& plane) {
  std::string name = "Level_" + IntToStrPadded(level, 2) + "_Plane";
  if (!plane.empty()) name += UpCase(plane.front());
  return name + ".png";
}

namespace {

// Where the program's own folder refused the picture, as it does when the
// program is installed among the system's programs, the current directory
// takes it. False, with one line on standard error, when that fails too.
bool SaveInCurrentDirectory(TPNGPicture& picture, const std::string& refusedPath, const std::string& refusal,
                            const std::string& fileName) {
  const std::string path = CurrentDirectory() + fileName;
  std::string error;
  if (!picture.WritePngFile(path, &error)) {
    ReportError("cannot write '" + refusedPath + "': " + refusal + "; nor '" + path + "': " + error);
    return false;
  }
  ReportError("cannot write '" + refusedPath + "': " + refusal + "; the picture went to '" + path + "' instead");
  return true;
}

int DrawMap(const std::string& directory, bool mayFallBack, const std::string& romPath, std::uint8_t level,
            const std::string& plane) {
  PrintProgressStart();

  // The ROM is read and the level's resources unpacked once for all strips.
  TLevelData levelData;
  {
    std::string error, note;
    const std::unique_ptr<TStream> rom = OpenRomImage(romPath, error, note);
    if (!rom) {
      ReportError("cannot open ROM image '" + romPath + "': " + error);
      return 1;
    }
    if (!note.empty()) ReportError(note);
    if (!LoadLevel(*rom, LevelIndex(level), levelData, error)) {
      ReportError("cannot read ROM image '" + romPath + "': " + error);
      return 1;
    }
  }
  const TPalette palette = ConvertPalette(levelData.Palette);

  TPNGPicture picture;
  CreateMapPicture(picture);
  const std::string outputPath = directory + MapFileName(level, plane);

  TStripBuffer& strip = StripBuffer();
  for (int s = 0; s < kStripCount; ++s) {
    PrintProgressStrip();
    std::fill(strip.begin(), strip.end(), RgbValue{0});
    RenderStrip(levelData.Layout, levelData.Patterns, palette, static_cast<std::uint16_t>(s), plane, strip);
    CopyStrip(strip, s, picture);
  }
  std::fill(strip.begin(), strip.end(), RgbValue{0});

  std::string error;
  bool refused = false;
  if (!picture.WritePngFile(outputPath, &error, &refused)) {
    if (!refused || !mayFallBack) {
      ReportError("cannot write '" + outputPath + "': " + error);
      return 1;
    }
    if (!SaveInCurrentDirectory(picture, outputPath, error, MapFileName(level, plane))) return 1;
  }
  PrintProgressDone();
  return 0;
}

}  // namespace

int ExtractMapInto(const std::string& directory, const std::string& romPath, std::uint8_t level,
                   const std::string& plane) {
  return DrawMap(directory, false, romPath, level, plane);
}

int ExtractMap(const std::string& romPath, std::uint8_t level, const std::string& plane) {
  return DrawMap(ProgramDirectory(), true, romPath, level, plane);
}

}  // namespace zarquex
