#include "app/extract_map.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>

#include "app/console_text.h"
#include "app/run_notes.h"
#include "platform/console.h"
#include "platform/faults.h"
#include "platform/filesystem.h"
#include "platform/quoted.h"
#include "platform/stream.h"
#include "platform/text.h"
#include "platform/zeroed_memory.h"
#include "pngwriter/pngwriter.h"
#include "render/vdp.h"
#include "rom/romimage.h"

namespace zarquex {

namespace {

// Clears the strip when a job that draws through it ends, however it ends.
// Only the palette picture does: the others draw straight into their
// bands and never touch the strip's memory.
struct TStripClearer {
  bool Used;
  ~TStripClearer() {
    if (!Used) return;
    TStripBuffer& strip = StripBuffer();
    std::fill(strip.begin(), strip.end(), RgbValue{0});
  }
};

}  // namespace

TStripBuffer& StripBuffer() {
  // One per thread: maps drawn side by side each draw through their own.
  thread_local TStripBuffers strip(1);
  return strip.front();
}

namespace {

// The alpha of a row of drawn colours: black is the transparency key, or
// the colours carry it in bits 24-31. Worked out in a local row, which the
// compiler knows to be apart from the strip (bytes stored through a
// pointer might be any object's), so that the loop can take many pixels at
// a time.
std::array<std::uint8_t, kStripSize> StripRowAlpha(const RgbValue* row, bool alphaInColours) {
  std::array<std::uint8_t, kStripSize> alpha;
  if (alphaInColours) {
    for (std::size_t x = 0; x < alpha.size(); ++x) alpha[x] = static_cast<std::uint8_t>(row[x] >> 24);
  } else {
    for (std::size_t x = 0; x < alpha.size(); ++x) alpha[x] = row[x] != 0 ? 255 : 0;
  }
  return alpha;
}

// Calls copy(strip row, picture row) for each row of `rows` that lies in
// the strip and in the picture.
template <class TCopyRow>
void ForStripRows(const TPNGPicture& picture, TStripRows rows, TCopyRow copy) {
  const int first = std::max({rows.First, 0, rows.First - rows.Into});
  const int end = std::min({rows.End, kStripSize, rows.First - rows.Into + picture.Height()});
  for (int y = first; y < end; ++y) copy(y, rows.Into + (y - rows.First));
}

}  // namespace

void CopyStrip(const TStripBuffer& strip, int stripIndex, TPNGPicture& picture, TStripRows rows,
               bool alphaInColours) {
  const int left = stripIndex * kStripSize;
  const bool toMemory = left >= 0 && left + kStripSize <= picture.Width();
  ForStripRows(picture, rows, [&](int y, int into) {
    const RgbValue* row = strip.data() + static_cast<std::size_t>(y) * kStripSize;
    picture.WritePixelRun(left, into, std::span(row, kStripSize));
    std::uint8_t* alphaRow = picture.AlphaRowPointer(into);
    if (!toMemory || alphaRow == nullptr) return;
    const auto alpha = StripRowAlpha(row, alphaInColours);
    std::copy(alpha.begin(), alpha.end(), alphaRow + left);
  });
}

namespace {

void SetMapEncoding(TPNGPicture& picture, std::uint8_t deflateLevel, TDeflateEngine engine) {
  picture.DeflateLevel = deflateLevel;
  picture.DeflateEngine = engine;
  picture.FilterSet = 0;
  picture.CompressionThreads = 0;  // every usable processor; the bytes do not depend on it
  picture.DeflateInBlocks = true;  // nor on a single thread
}

}  // namespace

bool CreateMapPicture(TPNGPicture& picture, TImageMemory memory, TDeflateEngine engine) {
  if (!picture.CreateImage(ctTrueColourAlpha, 16, kMapWidth, kMapHeight, memory)) return false;
  SetMapEncoding(picture, 9, engine);
  return true;
}

bool CreateIndexedMapPicture(TPNGPicture& picture, const TMapPalette& colours, TImageMemory memory,
                             TDeflateEngine engine) {
  if (!CreateIndexedPicture(picture, colours, kMapWidth, kMapHeight, memory)) return false;
  picture.DeflateEngine = engine;
  return true;
}

bool CreateIndexedPicture(TPNGPicture& picture, const TMapPalette& colours, std::int32_t width, std::int32_t height,
                          TImageMemory memory) {
  if (!picture.CreateImage(ctIndexed, colours.BitDepth(), width, height, memory)) return false;
  // On one-byte indices level 9 searches four times as long as level 8 for
  // files about 4 % smaller: half the job's time for a few kilobytes.
  SetMapEncoding(picture, 8, TDeflateEngine::Zlib);
  const std::span<const RgbValue> entries = colours.Colours();
  std::vector<RgbValue> plte(entries.size());
  // Without the alpha that the console's colours carry: tRNS has it.
  std::transform(entries.begin(), entries.end(), plte.begin(), [](RgbValue c) { return c & ~kOpaque; });
  picture.HeaderChunk()->SetPaletteEntries(TColourPalette(std::move(plte)));
  picture.Chunks.FindChunk<TChunkPLTE>()->EntryCount = static_cast<std::int32_t>(entries.size());
  if (colours.HasBlack()) {
    TChunktRNS* transparency = picture.Chunks.AddChunk<TChunktRNS>();
    transparency->TransparencyTable[0] = 0;
    transparency->SetDataSize(1);  // entries past the table are opaque
  }
  return true;
}

void CopyStripIndices(const TStripBuffer& strip, int stripIndex, const TMapPalette& colours, TPNGPicture& picture,
                      TStripRows rows) {
  std::array<std::uint8_t, kStripSize> indices{};
  ForStripRows(picture, rows, [&](int y, int into) {
    colours.ToIndices(std::span(strip.data() + static_cast<std::size_t>(y) * kStripSize, kStripSize), indices);
    picture.WriteIndexRun(stripIndex * kStripSize, into, indices);
  });
}

void DrawMapStrip(const TLevelData& level, const TPalette& palette, TMapPlanes planes, int stripIndex,
                  TStripBuffer& out, std::optional<TPriority> layer) {
  const auto s = static_cast<std::uint16_t>(stripIndex);
  const TPlane plane = planes == TMapPlanes::A ? TPlane::A : TPlane::B;
  if (!DrawnAsConsole(planes, layer)) {
    RenderStrip(level.Layout, level.Patterns, palette, s, plane, out);
    return;
  }
  const std::vector<std::uint8_t> back = BuildLayerNameTable(level.Layout, s, plane);
  std::vector<std::uint8_t> front;
  if (planes == TMapPlanes::AB) front = BuildLayerNameTable(level.Layout, s, TPlane::A);
  const std::span<const std::uint8_t> tables[] = {back, front};
  // A strip always holds its own rows.
  static_cast<void>(DrawLayers(level.Patterns, ConsolePalette(palette), std::span(tables, front.empty() ? 1 : 2),
                               layer, out, kStripSize, 0, kNameTableSide));
}

TMapDrawing::TMapDrawing(const TLevelData& level, const TPalette& palette, TMapPlanes planes,
                         const TMapPalette* indexed, bool showProgress, std::optional<TPriority> layer)
    : level_(level),
      palette_(palette),
      indexed_(indexed),
      showProgress_(showProgress),
      layer_(layer),
      console_(DrawnAsConsole(planes, layer)),
      consolePalette_(ConsolePalette(palette)),
      colourCheck_(level.Patterns, palette) {
  // The band (and the strip the palette picture's band is drawn through)
  // are taken now, before the deflater's workers: where memory is short,
  // fewer workers start rather than the drawing failing. A band takes a
  // megabyte where the map would take 32. Should the indices' picture not
  // be made, no row is lent and the save fails.
  if (indexed_ != nullptr) {
    StripBuffer();
    CreateIndexedPicture(bandIndices_, *indexed_, kMapWidth, kBandRows);
  } else {
    FailAllocationIfInjected(TFault::PictureMemory);
    bandColours_.resize(std::size_t{kMapWidth} * kBandRows);
  }
  const TPlane back = planes == TMapPlanes::A ? TPlane::A : TPlane::B;
  const std::uint16_t mask = console_ ? kLayerWordMask : kNameWordMask;
  backTables_.reserve(kStripCount);
  for (int s = 0; s < kStripCount; ++s) {
    backTables_.push_back(BuildNameTable(level_.Layout, static_cast<std::uint16_t>(s), back, mask));
  }
  if (planes == TMapPlanes::AB) {
    frontTables_.reserve(kStripCount);
    for (int s = 0; s < kStripCount; ++s) {
      frontTables_.push_back(BuildNameTable(level_.Layout, static_cast<std::uint16_t>(s), TPlane::A, mask));
    }
  }
}

void TMapDrawing::PrepareRows(std::int32_t end) {
  if (end < 1) return;
  const int wanted = (std::min(end, kMapHeight) - 1) / kBandRows;
  if (wanted < bandsDrawn_) {
    // Written again from an earlier row: only the last band is kept.
    if (wanted != bandInMemory_) DrawBand(wanted);
    return;
  }
  while (bandsDrawn_ <= wanted) {
    if (showProgress_) PrintProgressStrip();
    DrawBand(bandsDrawn_++);
  }
}

TMemoryRow TMapDrawing::LentRow(std::int32_t y) {
  if (y < 0 || y / kBandRows != bandInMemory_) return {};
  const int row = y % kBandRows;
  if (indexed_ != nullptr) {
    return {bandIndices_.HasHeaderChunk() ? bandIndices_.RowPointer(row) : nullptr, nullptr, nullptr};
  }
  const std::size_t start = static_cast<std::size_t>(row) * kMapWidth;
  TMemoryRow lent;
  lent.Colours = bandColours_.data() + start;
  // The encoder derives the alpha from the colours.
  lent.BlackTransparent = !console_;
  lent.AlphaInColours = console_;
  return lent;
}

void TMapDrawing::DrawBand(int band) {
  const int firstRow = band * kBandRows;
  const int firstTileRow = band * kBandTileRows;
  for (std::size_t s = 0; s < backTables_.size(); ++s) {
    // Asked of the name table, tile by tile, only until a first colour
    // shows, so that a map with colours pays for a few tiles' lookups. A
    // map drawn by the console's rules keeps black opaque: not asked.
    if (!coloured_ && !console_) {
      coloured_ = colourCheck_.DrawsColour(backTables_[s], firstTileRow, firstTileRow + kBandTileRows);
    }
    if (indexed_ != nullptr) {
      TStripBuffer& strip = StripBuffer();
      if (!DrawStripBand(s, firstTileRow, std::span(strip).subspan(std::size_t(firstRow) * kStripSize), kStripSize)) {
        bandInMemory_ = -1;
        return;
      }
      CopyStripIndices(strip, static_cast<int>(s), *indexed_, bandIndices_, {firstRow, firstRow + kBandRows, 0});
      continue;
    }
    // Drawn straight into the strip's columns of the band.
    if (!DrawStripBand(s, firstTileRow, std::span(bandColours_).subspan(s * kStripSize), kMapWidth)) {
      bandInMemory_ = -1;  // no row of it is lent, and the save fails
      return;
    }
  }
  bandInMemory_ = band;
}

bool TMapDrawing::DrawStripBand(std::size_t strip, int firstTileRow, std::span<RgbValue> out,
                                std::ptrdiff_t stride) {
  const int endTileRow = firstTileRow + kBandTileRows;
  if (!console_) return DrawPlane(level_.Patterns, palette_, backTables_[strip], out, stride, firstTileRow, endTileRow);
  // Back to front: plane B (or the one plane), then plane A.
  std::span<const std::uint8_t> tables[2] = {backTables_[strip]};
  std::size_t count = 1;
  if (!frontTables_.empty()) tables[count++] = frontTables_[strip];
  return DrawLayers(level_.Patterns, consolePalette_, std::span(tables, count), layer_, out, stride, firstTileRow,
                    endTileRow);
}

std::string MapFileName(std::uint8_t level, const std::string& planeName) {
  return "Level_" + IntToStrPadded(level, 2) + "_Plane" + planeName + ".png";
}

std::string MapFileName(const TMapArguments& map) {
  if (!map.Priority) return MapFileName(map.Level, map.Plane.Name);
  return MapFileName(map.Level, map.Plane.Name + (*map.Priority == TPriority::Low ? "_Low" : "_High"));
}

namespace {

// Where the program's own folder refused the picture, as it does when the
// program is installed among the system's programs, the current directory
// takes it. False, with one line on standard error, when that fails too;
// else `note` says where the picture went, for after the progress text.
bool SaveInCurrentDirectory(TPNGPicture& picture, const std::string& refusedPath, const std::string& refusal,
                            const std::string& fileName, std::string& note) {
  const std::string path = CurrentDirectory() + fileName;
  std::string error;
  if (!picture.WritePngFile(path, &error)) {
    ReportError("cannot write " + Quoted(refusedPath) + ": " + refusal + "; nor " + Quoted(path) + ": " + error);
    return false;
  }
  note = "cannot write " + Quoted(refusedPath) + ": " + refusal + "; the picture went to " + Quoted(path) + " instead";
  return true;
}

}  // namespace

bool SavePicture(TPNGPicture& picture, const std::string& directory, const std::string& fileName, bool mayFallBack,
                 std::string& note) {
  const std::string path = directory + fileName;
  std::string error;
  bool refused = false;
  if (picture.WritePngFile(path, &error, &refused)) return true;
  if (refused && mayFallBack) return SaveInCurrentDirectory(picture, path, error, fileName, note);
  ReportError("cannot write " + Quoted(path) + ": " + error);
  return false;
}

TMapPalette NoteMapColours(const TLevelData& level, const TPalette& palette, TMapPlanes planes,
                           std::optional<TPriority> layer) {
  const bool console = DrawnAsConsole(planes, layer);
  TMapPalette colours(palette, console);
  if (planes != TMapPlanes::AB) {
    // One plane's colours follow from its name tables and patterns alone.
    const TPlane plane = planes == TMapPlanes::A ? TPlane::A : TPlane::B;
    TColoursUsed used;
    for (int s = 0; s < kStripCount; ++s) {
      const auto stripNumber = static_cast<std::uint16_t>(s);
      const TColoursUsed strip =
          console ? LayerColoursUsed(level.Patterns, BuildLayerNameTable(level.Layout, stripNumber, plane), layer)
                  : ColoursUsed(level.Patterns, BuildNameTable(level.Layout, stripNumber, plane));
      for (std::size_t l = 0; l < used.Lines.size(); ++l) used.Lines[l] |= strip.Lines[l];
      used.Black = used.Black || strip.Black;
    }
    const TPalette& drawnPalette = console ? ConsolePalette(palette) : palette;
    std::vector<RgbValue> drawn;
    if (used.Black) drawn.push_back(0);
    for (std::size_t l = 0; l < used.Lines.size(); ++l) {
      for (std::size_t n = 0; n < 16; ++n) {
        if ((used.Lines[l] >> n) & 1u) drawn.push_back(drawnPalette[16 * l + n]);
      }
    }
    colours.Note(drawn);
  } else {
    // Where plane A is transparent, plane B shows through: the composite's
    // colours are found by drawing it.
    TStripBuffer& strip = StripBuffer();
    for (int s = 0; s < kStripCount; ++s) {
      DrawMapStrip(level, palette, planes, s, strip, layer);
      colours.Note(strip);
    }
  }
  colours.AssignIndices();
  return colours;
}

bool SaveLevelMap(const TLevelData& levelData, const TMapArguments& map, TMapFormat format,
                  const std::string& directory, bool mayFallBack, const TMapJob& job) {
  const TStripClearer clearStrip{format == TMapFormat::Indexed};
  const std::string fileName = MapFileName(map);
  const TPalette palette = ConvertPalette(levelData.Palette);
  const bool console = DrawnAsConsole(map.Plane.Planes, map.Priority);
  const std::string emptyLevel = EmptyLevelNote(map.Level, map.RomPath, levelData, palette, console);
  std::optional<TMapPalette> colours;
  if (format == TMapFormat::Indexed) colours = NoteMapColours(levelData, palette, map.Plane.Planes, map.Priority);

  TPNGPicture picture;
  const TImageMemory lent = TImageMemory::Lent;
  if (!(colours ? CreateIndexedMapPicture(picture, *colours, lent, job.Engine)
               : CreateMapPicture(picture, lent, job.Engine))) {
    ReportError("cannot write " + Quoted(directory + fileName) + ": the picture cannot be made");
    return false;
  }
  picture.CompressionThreads = job.CompressionThreads;
  TMapDrawing drawing(levelData, palette, map.Plane.Planes, colours ? &*colours : nullptr, job.ShowProgress,
                      map.Priority);
  picture.RowSource = &drawing;
  std::string note;
  if (!SavePicture(picture, directory, fileName, mayFallBack, note)) return false;
  picture.RowSource = nullptr;
  if (!note.empty()) ReportError(note);
  if (!emptyLevel.empty()) {
    ReportError(emptyLevel);
  } else if (!console && !drawing.DrewColour()) {
    ReportError(BlankPictureNote(map.Level, map.RomPath, map.Plane.Planes));
  }
  return true;
}

namespace {

// The map job proper. Failures it reports itself come back as status 1;
// the standard library's exceptions pass through to ExtractMapIn.
int DrawAndSave(const std::string& outputPath, bool mayFallBack, const TMapArguments& map, TMapFormat format,
                TProgressText progress, TDeflateEngine engine) {
  const TStripClearer clearStrip{format == TMapFormat::Indexed};
  const std::string& romPath = map.RomPath;
  const bool showProgress = progress == TProgressText::Shown;

  // The ROM is read and the level's resources unpacked once for all strips.
  // A note on how the ROM is read comes before the progress text, on a line
  // of its own.
  TLevelData levelData;
  {
    const TResult<TRomImage> rom = OpenRomImage(romPath);
    if (!rom) {
      ReportError("cannot open ROM image " + Quoted(romPath) + ": " + rom.Cause());
      return 1;
    }
    if (!rom->Note.empty()) ReportError(rom->Note);
    if (showProgress) PrintProgressStart();
    TResult<TLevelData> level = LoadLevel(*rom->Stream, LevelIndex(map.Level));
    if (!level) {
      ReportError("cannot read ROM image " + Quoted(romPath) + ": " + level.Cause());
      return 1;
    }
    levelData = std::move(*level);
  }

  const TPalette palette = ConvertPalette(levelData.Palette);
  // Known before drawing; said once the picture is saved, after the
  // progress text's last line.
  const bool console = DrawnAsConsole(map.Plane.Planes, map.Priority);
  const std::string emptyLevel = EmptyLevelNote(map.Level, romPath, levelData, palette, console);
  std::optional<TMapPalette> colours;
  if (format == TMapFormat::Indexed) colours = NoteMapColours(levelData, palette, map.Plane.Planes, map.Priority);

  // The picture keeps no rows: the drawing lends them to the encoder, a
  // band at a time, as it draws them.
  TPNGPicture picture;
  const TImageMemory lent = TImageMemory::Lent;
  if (!(colours ? CreateIndexedMapPicture(picture, *colours, lent, engine) : CreateMapPicture(picture, lent, engine))) {
    ReportError("cannot write " + Quoted(outputPath) + ": the picture cannot be made");
    return 1;
  }
  TMapDrawing drawing(levelData, palette, map.Plane.Planes, colours ? &*colours : nullptr, showProgress,
                      map.Priority);
  picture.RowSource = &drawing;

  // A failure ends the progress text where it stands: the message starts a
  // line of its own and no full stop follows it.
  std::string error, note;
  bool refused = false;
  if (!picture.WritePngFile(outputPath, &error, &refused)) {
    if (!refused || !mayFallBack) {
      ReportError("cannot write " + Quoted(outputPath) + ": " + error);
      return 1;
    }
    if (!SaveInCurrentDirectory(picture, outputPath, error, MapFileName(map), note)) return 1;
  }
  picture.RowSource = nullptr;
  if (showProgress) PrintProgressDone();
  if (!note.empty()) ReportError(note);
  if (!emptyLevel.empty()) {
    ReportError(emptyLevel);
  } else if (!console && !drawing.DrewColour()) {
    ReportError(BlankPictureNote(map.Level, romPath, map.Plane.Planes));
  }
  return 0;
}

int ExtractMapIn(const std::string& directory, bool mayFallBack, const TMapArguments& map, TMapFormat format,
                 TProgressText progress, TDeflateEngine engine) {
  const std::string outputPath = directory + MapFileName(map);
  // The one place where the standard library's exceptions end: by the time
  // the handler runs, the picture and the temporary file are gone.
  try {
    return DrawAndSave(outputPath, mayFallBack, map, format, progress, engine);
  } catch (...) {
    ReportError("cannot write " + Quoted(outputPath) + ": " + std::string(CurrentExceptionCause()));
    return 1;
  }
}

}  // namespace

int ExtractMapInto(const std::string& directory, const TMapArguments& map, TMapFormat format,
                   TProgressText progress, TDeflateEngine engine) {
  return ExtractMapIn(directory, false, map, format, progress, engine);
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

int ExtractMap(const TMapArguments& map, TMapFormat format, TProgressText progress, TDeflateEngine engine) {
  return ExtractMapIn(ProgramDirectory(), true, map, format, progress, engine);
}

}  // namespace zarquex
