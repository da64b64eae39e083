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

void CopyStrip(const TStripBuffer& strip, int stripIndex, TPNGPicture& picture, int firstRow, int endRow) {
  const int left = stripIndex * kStripSize;
  for (int y = std::max(firstRow, 0); y < std::min(endRow, kStripSize); ++y) {
    const RgbValue* row = strip.data() + static_cast<std::size_t>(y) * kStripSize;
    picture.WritePixelRun(left, y, std::span(row, kStripSize));
    std::uint8_t* alpha = picture.AlphaRowPointer(y) + left;
    for (int x = 0; x < kStripSize; ++x) alpha[x] = row[x] != 0 ? 255 : 0;
  }
}

TMapDrawing::TMapDrawing(const TLevelData& level, const TPalette& palette, const std::string& plane,
                         TPNGPicture& picture, bool showProgress)
    : level_(level), palette_(palette), picture_(picture), showProgress_(showProgress) {
  const bool planeA = IsPlaneA(plane);
  nameTables_.reserve(kStripCount);
  for (int s = 0; s < kStripCount; ++s) {
    nameTables_.push_back(BuildNameTable(level_.Layout, static_cast<std::uint16_t>(s), planeA));
  }
}

void TMapDrawing::PrepareRows(std::int32_t end) {
  while (bandsDrawn_ < kBands && bandsDrawn_ * kBandRows < end) {
    if (showProgress_) PrintProgressStrip();
    DrawBand(bandsDrawn_++);
  }
}

void TMapDrawing::DrawBand(int band) {
  constexpr int tileRows = kBandRows / kTileSize;
  const int firstRow = band * kBandRows;
  TStripBuffer& strip = StripBuffer();
  for (int s = 0; s < kStripCount; ++s) {
    DrawPlane(level_.Patterns, palette_, nameTables_[static_cast<std::size_t>(s)], strip, band * tileRows,
              (band + 1) * tileRows);
    CopyStrip(strip, s, picture_, firstRow, firstRow + kBandRows);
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

// The map job proper. Failures it reports itself come back as status 1;
// the standard library's exceptions pass through to ExtractMapIn.
int DrawAndSave(const std::string& outputPath, bool mayFallBack, const std::string& romPath, std::uint8_t level,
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

  // The picture is drawn while it is written: the encoder asks for its rows.
  TMapDrawing drawing(levelData, palette, plane, picture, true);
  picture.RowSource = &drawing;

  std::string error;
  bool refused = false;
  if (!picture.WritePngFile(outputPath, &error, &refused)) {
    if (!refused || !mayFallBack) {
      drawing.Complete();  // the progress text tells the whole drawing, as when the map is drawn first
      ReportError("cannot write '" + outputPath + "': " + error);
      return 1;
    }
    if (!SaveInCurrentDirectory(picture, outputPath, error, MapFileName(level, plane))) {
      drawing.Complete();
      return 1;
    }
  }
  picture.RowSource = nullptr;
  PrintProgressDone();
  return 0;
}

int ExtractMapIn(const std::string& directory, bool mayFallBack, const std::string& romPath, std::uint8_t level,
                 const std::string& plane) {
  const std::string outputPath = directory + MapFileName(level, plane);
  // The one place where the standard library's exceptions end: by the time
  // the handler runs, the picture and the temporary file are gone.
  try {
    return DrawAndSave(outputPath, mayFallBack, romPath, level, plane);
  } catch (...) {
    ReportError("cannot write '" + outputPath + "': " + std::string(CurrentExceptionCause()));
    return 1;
  }
}

}  // namespace

int ExtractMapInto(const std::string& directory, const std::string& romPath, std::uint8_t level,
                   const std::string& plane) {
  return ExtractMapIn(directory, false, romPath, level, plane);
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
  return ExtractMapIn(ProgramDirectory(), true, romPath, level, plane);
}

}  // namespace zarquex
