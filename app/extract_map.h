// The map job: one level plane, or the composite, drawn into one PNG file
// while the file is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/arguments.h"
#include "app/map_palette.h"
#include "pngwriter/imagedata.h"
#include "platform/zeroed_memory.h"
#include "pngwriter/picture.h"
#include "render/layers.h"
#include "render/strip.h"
#include "rom/resources.h"

namespace zarquex {

constexpr int kMapWidth = kStripSize * kStripCount;  // 16384
constexpr int kMapHeight = kStripSize;               // 512

// How the map is written: 16-bit RGBA, or a palette picture of the colours
// it uses (the same image, decoded to 8-bit RGBA, in far fewer bytes).
enum class TMapFormat : std::uint8_t { Rgba16, Indexed };

// Whether a map run writes its progress text on standard output (-q: not).
enum class TProgressText : std::uint8_t { Shown, Hidden };

// "Level_07_PlaneA.png": the level with at least two digits and the plane's
// name ("A", "B", "X", "AB").
std::string MapFileName(std::uint8_t level, const std::string& planeName);
// The file of a map run: with --priority the layer follows the plane's
// name ("Level_07_PlaneAB_Low.png").
std::string MapFileName(const TMapArguments& map);

// Whether a map is drawn by the console's rules (colour index 0
// transparent, the priority bit ordering the layers, colours carrying
// their alpha, see render/layers.h): the composite and every layer
// picture. The single planes keep the black key.
constexpr bool DrawnAsConsole(TMapPlanes planes, std::optional<TPriority> layer) {
  return planes == TMapPlanes::AB || layer.has_value();
}

// Draws the map and saves it as `directory` + MapFileName(...), there or
// nowhere. Writes the progress text; problems go to standard error as one
// line, and so does a level that leaves the picture blank (status 0). Returns the exit status: 0 when the picture was saved, 1 when the run failed, for
// whatever reason (the standard library's exceptions, such as running out
// of memory, included): then no temporary file is left and an existing
// picture of the name is unchanged.
// `engine` compresses the image data: the encoder made for maps, or zlib
// (level 9, level 8 for the palette picture).
int ExtractMapInto(const std::string& directory, const TMapArguments& map, TMapFormat format = TMapFormat::Rgba16,
                   TProgressText progress = TProgressText::Shown,
                   TDeflateEngine engine = TDeflateEngine::TileMap);

// How a map is made: whether the drawing writes its full stops of the
// progress text, and the threads that compress it (0: every usable
// processor, 1: the calling thread alone; the bytes are the same).
struct TMapJob {
  bool ShowProgress = true;
  unsigned CompressionThreads = 0;
  TDeflateEngine Engine = TDeflateEngine::TileMap;
};

// The map of a loaded level (map.RomPath is not read) saved as `directory` +
// MapFileName(map), or, with
// `mayFallBack`, in the current directory where `directory` refuses a new
// file. True when saved, after the notes a single run gives (where it went,
// a level with nothing to draw); otherwise one line on standard error has
// said why.
// The standard library's exceptions pass through.
bool SaveLevelMap(const TLevelData& levelData, const TMapArguments& map, TMapFormat format,
                  const std::string& directory, bool mayFallBack, const TMapJob& job);

// Writes the picture as `directory` + `fileName`, whole or not at all, in
// the current directory instead where `mayFallBack` and `directory`
// refuses a new file (then `note` says where it went). False, with one line
// on standard error, when it was not saved.
bool SavePicture(TPNGPicture& picture, const std::string& directory, const std::string& fileName, bool mayFallBack,
                 std::string& note);

// The tool's own job: the picture goes beside the running program. When
// that folder refuses a new file (no permission, a read-only file system),
// it goes into the current directory instead, and one line on standard
// error says so; any other failure to save ends the run.
int ExtractMap(const TMapArguments& map, TMapFormat format = TMapFormat::Rgba16,
               TProgressText progress = TProgressText::Shown,
               TDeflateEngine engine = TDeflateEngine::TileMap);

// Inside a handler: the cause of the exception being handled, in a few
// words for the user ("out of memory"); it allocates nothing.
std::string_view CurrentExceptionCause() noexcept;

// A blank map picture with the map's encoding settings: 16-bit RGBA,
// deflate level 9, no filtering, compressed on every usable processor. The
// map job makes it with TImageMemory::Lent: its rows are lent by the
// drawing (TMapDrawing) a band at a time.
bool CreateMapPicture(TPNGPicture& picture, TImageMemory memory = TImageMemory::Kept,
                      TDeflateEngine engine = TDeflateEngine::TileMap);

// Rows [First, End) of a strip, stored from row Into of a picture on: the
// whole strip into a map picture, or a band of it into a picture of the
// band's height.
struct TStripRows {
  int First = 0;
  int End = kStripSize;
  int Into = 0;
};

// Copies one drawn strip into its columns of the picture. Black is the
// transparency key: alpha 0 exactly for colour 0, fully opaque otherwise;
// with `alphaInColours` the alpha is bits 24-31 of each colour instead.
// Rows outside the strip or the picture are left out.
void CopyStrip(const TStripBuffer& strip, int stripIndex, TPNGPicture& picture, TStripRows rows = {},
               bool alphaInColours = false);

// A blank palette picture of the map's size for the colours of `colours`
// (after AssignIndices): bit depth 1, 4 or 8 as they need, a PLTE of exactly
// those colours and, when black is among them, a tRNS of one byte that makes
// entry 0 transparent and leaves the others opaque. Deflate level 8, no
// filtering, every usable processor.
bool CreateIndexedMapPicture(TPNGPicture& picture, const TMapPalette& colours,
                             TImageMemory memory = TImageMemory::Kept,
                             TDeflateEngine engine = TDeflateEngine::TileMap);
// The same for a picture of any size (a part of a map).
bool CreateIndexedPicture(TPNGPicture& picture, const TMapPalette& colours, std::int32_t width, std::int32_t height,
                          TImageMemory memory = TImageMemory::Kept);

// CopyStrip for a picture made by CreateIndexedMapPicture: each colour's
// entry.
void CopyStripIndices(const TStripBuffer& strip, int stripIndex, const TMapPalette& colours, TPNGPicture& picture,
                      TStripRows rows = {});

// The colours of the whole map, with their entries assigned, for its
// palette picture, which must know them before its first row is stored:
// for one plane (or one plane's layer) from its name tables and patterns
// (ColoursUsed, LayerColoursUsed), for the composite and its layers from a
// first drawing that only notes them (keeping the map's colours until its
// rows are stored would take 32 MiB). `layer`: only that priority's tiles.
TMapPalette NoteMapColours(const TLevelData& level, const TPalette& palette, TMapPlanes planes,
                           std::optional<TPriority> layer = {});

// Strip `stripIndex` of the map into `out` (every element written): one
// plane, or, by the console's rules (DrawnAsConsole), the composite or a
// layer, its colours carrying their alpha.
void DrawMapStrip(const TLevelData& level, const TPalette& palette, TMapPlanes planes, int stripIndex,
                  TStripBuffer& out, std::optional<TPriority> layer = {});

// Strips on the heap: each 1 MiB, and in large pages where the system has
// them, since a strip drawn band by band would fault a 4 KiB page at a time.
using TStripBuffers = std::vector<TStripBuffer, TZeroedAllocator<TStripBuffer>>;

// The strip being drawn: one for the whole run, zero outside a map job.
TStripBuffer& StripBuffer();

// The map drawn a band at a time as the image data encoder asks for rows,
// and lent to it, so that the first blocks are compressed while the rest is
// still drawn and the map is never whole in memory. A band is 16 pixel rows
// (two tile rows) across all 32 strips: its colours, each strip drawn
// straight into its columns (lent as colours whose black is transparent,
// TMemoryRow::BlackTransparent, or for a map drawn as the console shows it
// colours that carry their alpha, TMemoryRow::AlphaInColours), or, with
// `indexed`, a picture of the band's size holding that palette's entries,
// each strip drawn through StripBuffer(). The composite and the layers
// (`layer`) are drawn tile by tile with both planes' name tables at hand
// (DrawLayers). The name tables of all strips are built before the first
// band. With `showProgress` every band writes one full stop of the progress
// text before it is first drawn.
class TMapDrawing final : public TRowSource {
 public:
  static constexpr int kBandRows = kMapHeight / kStripCount;
  static constexpr int kBands = kMapHeight / kBandRows;
  static constexpr int kBandTileRows = kBandRows / kTileSize;

  TMapDrawing(const TLevelData& level, const TPalette& palette, TMapPlanes planes, const TMapPalette* indexed,
              bool showProgress, std::optional<TPriority> layer = {});

  // Draws the band that holds row end - 1 (and, going forward, every band
  // before it not drawn yet, so that the progress text stays in order).
  void PrepareRows(std::int32_t end) override;
  TMemoryRow LentRow(std::int32_t y) override;
  // Draws every band not drawn yet.
  void Complete() { PrepareRows(kMapHeight); }
  // Whether a band drawn so far has a cell that is not black (and so not
  // transparent): a finished map without one is a blank picture. Only
  // asked of a single plane keyed on black; a map drawn by the console's
  // rules, where black can be opaque, always answers false.
  bool DrewColour() const { return coloured_; }

 private:
  void DrawBand(int band);
  // Strip `strip`'s band of tile rows from firstTileRow on, into `out`
  // (its top left cell), each pixel row `stride` cells after the one above.
  [[nodiscard]] bool DrawStripBand(std::size_t strip, int firstTileRow, std::span<RgbValue> out, std::ptrdiff_t stride);

  const TLevelData& level_;
  const TPalette& palette_;
  const TMapPalette* indexed_;
  bool showProgress_;
  std::optional<TPriority> layer_;
  bool console_;            // drawn by the console's rules
  TPalette consolePalette_;  // for them
  std::vector<std::vector<std::uint8_t>> backTables_;   // the plane drawn, or B under the composite; per strip
  std::vector<std::vector<std::uint8_t>> frontTables_;  // A over the composite
  // The band drawn last: colours, kMapWidth a row, or the palette
  // picture's indices.
  std::vector<RgbValue, TZeroedAllocator<RgbValue>> bandColours_;
  TPNGPicture bandIndices_;
  int bandInMemory_ = -1;
  int bandsDrawn_ = 0;  // the progress text has a full stop for each of them
  TColourCheck colourCheck_;
  bool coloured_ = false;
};

}  // namespace zarquex
