#include "app/extract_map.h"

#include <algorithm>
#include <array>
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

namespace {

void SetMapEncoding(TPNGPicture& picture) {
  picture.DeflateLevel = 9;
  picture.FilterSet = 0;
  picture.CompressionThreads = 0;  // every hardware thread; the bytes do not depend on it
}

}  // namespace

bool CreateMapPicture(TPNGPicture& picture) {
  if (!picture.CreateImage(ctTrueColourAlpha, 16, kMapWidth, kMapHeight)) return false;
  SetMapEncoding(picture);
  return true;
}

bool CreateIndexedMapPicture(TPNGPicture& picture, const TMapPalette& colours) {
  return CreateIndexedPicture(picture, colours, kMapWidth, kMapHeight);
}

bool CreateIndexedPicture(TPNGPicture& picture, const TMapPalette& colours, std::int32_t width, std::int32_t height) {
  if (!picture.CreateImage(ctIndexed, colours.BitDepth(), width, height)) return false;
  SetMapEncoding(picture);
  const std::span<const RgbValue> entries = colours.Colours();
  picture.HeaderChunk()->SetPaletteEntries(TColourPalette({entries.begin(), entries.end()}));
  picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount = static_cast<std::int32_t>(entries.size());
  if (colours.HasBlack()) {
    TChunktRNS* transparency = picture.Chunks.AddChunk<TChunktRNS>();
    transparency->TransparencyTable[0] = 0;
    transparency->SetDataSize(1);  // entries past the table are opaque
  }
  return true;
}

void CopyStripIndices(const TStripBuffer& strip, int stripIndex, const TMapPalette& colours, TPNGPicture& picture) {
  std::array<std::uint8_t, kStripSize> indices{};
  for (int y = 0; y < kStripSize; ++y) {
    colours.ToIndices(std::span(strip.data() + static_cast<std::size_t>(y) * kStripSize, kStripSize), indices);
    picture.WriteIndexRun(stripIndex * kStripSize, y, indices);
  }
}

void DrawMapStrip(const TLevelData& level, const TPalette& palette, TMapPlanes planes, int stripIndex,
                  TStripBuffer& out, TStripBuffer* front) {
  const auto s = static_cast<std::uint16_t>(stripIndex);
  std::fill(out.begin(), out.end(), RgbValue{0});
  RenderStrip(level.Layout, level.Patterns, palette, s, planes == TMapPlanes::A ? TPlane::A : TPlane::B, out);
  if (planes == TMapPlanes::AB && front != nullptr) {
    RenderStrip(level.Layout, level.Patterns, palette, s, TPlane::A, *front);
    ComposePlanes(*front, out);
  }
}

std::string MapFileName(std::uint8_t level, const std::string& planeName) {
  return "Level_" + IntToStrPadded(level, 2) + "_Plane" + planeName + ".png";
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

// Draws every strip of the map into the picture: the 16-bit picture
// straight away; the palette picture once the colours are known, from a
// first drawing that only notes them (drawing a strip takes a fraction of a
// millisecond; keeping the map's colours until then would take 32 MiB).
// False when the picture cannot be made.
bool DrawMap(const TLevelData& level, TMapPlanes planes, TMapFormat format, TPNGPicture& picture) {
  const TPalette palette = ConvertPalette(level.Palette);
  TStripBuffer& strip = StripBuffer();
  std::unique_ptr<TStripBuffer> front;
  if (planes == TMapPlanes::AB) front = std::make_unique<TStripBuffer>();

  if (format == TMapFormat::Rgba16) {
    if (!CreateMapPicture(picture)) return false;
    for (int s = 0; s < kStripCount; ++s) {
      PrintProgressStrip();
      DrawMapStrip(level, palette, planes, s, strip, front.get());
      CopyStrip(strip, s, picture);
    }
    return true;
  }

  TMapPalette colours(palette);
  for (int s = 0; s < kStripCount; ++s) {
    DrawMapStrip(level, palette, planes, s, strip, front.get());
    colours.Note(strip);
  }
  colours.AssignIndices();
  if (!CreateIndexedMapPicture(picture, colours)) return false;
  for (int s = 0; s < kStripCount; ++s) {
    PrintProgressStrip();
    DrawMapStrip(level, palette, planes, s, strip, front.get());
    CopyStripIndices(strip, s, colours, picture);
  }
  return true;
}

// The map job proper. Failures it reports itself come back as status 1;
// the standard library's exceptions pass through to ExtractMapIn.
int DrawAndSave(const std::string& outputPath, bool mayFallBack, const TMapArguments& map, TMapFormat format) {
  const TStripClearer clearStrip;
  const std::string& romPath = map.RomPath;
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
    if (!LoadLevel(*rom, LevelIndex(map.Level), levelData, error)) {
      ReportError("cannot read ROM image '" + romPath + "': " + error);
      return 1;
    }
  }

  TPNGPicture picture;
  if (!DrawMap(levelData, map.Plane.Planes, format, picture)) {
    ReportError("cannot write '" + outputPath + "': the picture cannot be made");
    return 1;
  }

  std::string error;
  bool refused = false;
  if (!picture.WritePngFile(outputPath, &error, &refused)) {
    if (!refused || !mayFallBack) {
      ReportError("cannot write '" + outputPath + "': " + error);
      return 1;
    }
    if (!SaveInCurrentDirectory(picture, outputPath, error, MapFileName(map.Level, map.Plane.Name))) return 1;
  }
  PrintProgressDone();
  return 0;
}

int ExtractMapIn(const std::string& directory, bool mayFallBack, const TMapArguments& map, TMapFormat format) {
  const std::string outputPath = directory + MapFileName(map.Level, map.Plane.Name);
  // The one place where the standard library's exceptions end: by the time
  // the handler runs, the picture and the temporary file are gone.
  try {
    return DrawAndSave(outputPath, mayFallBack, map, format);
  } catch (...) {
    ReportError("cannot write '" + outputPath + "': " + std::string(CurrentExceptionCause()));
    return 1;
  }
}

}  // namespace

int ExtractMapInto(const std::string& directory, const TMapArguments& map, TMapFormat format) {
  return ExtractMapIn(directory, false, map, format);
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

int ExtractMap(const TMapArguments& map, TMapFormat format) {
  return ExtractMapIn(ProgramDirectory(), true, map, format);
}

}  // namespace zarquex
