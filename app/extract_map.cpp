#include "app/extract_map.h"

#include <algorithm>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>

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

// Clears the strip when the job ends, however it ends.
struct TStripClearer {
  ~TStripClearer() { std::fill(gStripBuffer.begin(), gStripBuffer.end(), RgbValue{0}); }
};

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
  if (!picture.CreateImage(ctTrueColourAlpha, 16, kMapWidth, kMapHeight)) return false;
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

// The map job proper. Failures it reports itself come back as status 1;
// the standard library's exceptions pass through to ExtractMapInto.
int DrawAndSave(const std::string& outputPath, const std::string& romPath, std::uint8_t level,
                const std::string& plane) {
  const TStripClearer clearStrip;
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
  if (!CreateMapPicture(picture)) {
    ReportError("cannot write '" + outputPath + "': the picture cannot be made");
    return 1;
  }

  TStripBuffer& strip = StripBuffer();
  for (int s = 0; s < kStripCount; ++s) {
    PrintProgressStrip();
    std::fill(strip.begin(), strip.end(), RgbValue{0});
    RenderStrip(levelData.Layout, levelData.Patterns, palette, static_cast<std::uint16_t>(s), plane, strip);
    CopyStrip(strip, s, picture);
  }

  std::string error;
  if (!picture.WritePngFile(outputPath, &error)) {
    ReportError("cannot write '" + outputPath + "': " + error);
    return 1;
  }
  PrintProgressDone();
  return 0;
}

}  // namespace

int ExtractMapInto(const std::string& directory, const std::string& romPath, std::uint8_t level,
                   const std::string& plane) {
  const std::string outputPath = directory + MapFileName(level, plane);
  // The one place where the standard library's exceptions end: by the time
  // the handler runs, the picture and the temporary file are gone.
  try {
    return DrawAndSave(outputPath, romPath, level, plane);
  } catch (...) {
    ReportError("cannot write '" + outputPath + "': " + std::string(CurrentExceptionCause()));
    return 1;
  }
}

std::string_view CurrentExceptionCause() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::length_error&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

int ExtractMap(const std::string& romPath, std::uint8_t level, const std::string& plane) {
  return ExtractMapInto(ProgramDirectory(), romPath, level, plane);
}

}  // namespace zarquex
