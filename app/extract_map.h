// The map job: one level plane drawn strip by strip into one PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pngwriter/imagedata.h"
#include "pngwriter/picture.h"
#include "render/strip.h"
#include "rom/resources.h"

namespace zarquex {

constexpr int kMapWidth = kStripSize * kStripCount;  // 16384
constexpr int kMapHeight = kStripSize;               // 512

// "Level_07_PlaneA.png": the level with at least two digits and the first
// character of the plane text upper-cased.
std::string MapFileName(std::uint8_t level, const std::string& plane);

// Draws the map and saves it as `directory` + MapFileName(...), there or
// nowhere. Writes the progress text; problems go to standard error as one
// line. Returns the exit status: 0 when the picture was saved, 1 when the run failed, for
// whatever reason (the standard library's exceptions, such as running out
// of memory, included): then no temporary file is left and an existing
// picture of the name is unchanged.
int ExtractMapInto(const std::string& directory, const std::string& romPath, std::uint8_t level,
                   const std::string& plane);

// The tool's own job: the picture goes beside the running program. When
// that folder refuses a new file (no permission, a read-only file system),
// it goes into the current directory instead, and one line on standard
// error says so; any other failure to save ends the run.
int ExtractMap(const std::string& romPath, std::uint8_t level, const std::string& plane);

// Inside a handler: the cause of the exception being handled, in a few
// words for the user ("out of memory"); it allocates nothing.
std::string_view CurrentExceptionCause() noexcept;

// A blank map picture with the map's encoding settings: 16-bit RGBA,
// deflate level 9, no filtering, compressed on every hardware thread.
bool CreateMapPicture(TPNGPicture& picture);

// Copies rows [firstRow, endRow) of one drawn strip into its columns of the
// picture. Black is the transparency key: alpha 0 exactly for colour 0,
// fully opaque otherwise.
void CopyStrip(const TStripBuffer& strip, int stripIndex, TPNGPicture& picture, int firstRow = 0,
               int endRow = kStripSize);

// The map drawn into its picture a band at a time, as the image data
// encoder asks for rows, so that the first blocks are compressed while the
// rest is still drawn. A band is 16 pixel rows (two tile rows) across all
// 32 strips, each strip drawn through StripBuffer(); the name tables of
// all strips are built before the first band. With `showProgress` every
// band writes one full stop of the progress text before it is drawn.
class TMapDrawing final : public TRowSource {
 public:
  static constexpr int kBandRows = kMapHeight / kStripCount;
  static constexpr int kBands = kMapHeight / kBandRows;

  TMapDrawing(const TLevelData& level, const TPalette& palette, const std::string& plane, TPNGPicture& picture,
              bool showProgress);

  void PrepareRows(std::int32_t end) override;
  // Draws every band not drawn yet.
  void Complete() { PrepareRows(kMapHeight); }

 private:
  void DrawBand(int band);

  const TLevelData& level_;
  const TPalette& palette_;
  TPNGPicture& picture_;
  bool showProgress_;
  std::vector<std::vector<std::uint8_t>> nameTables_;  // one per strip
  int bandsDrawn_ = 0;
};

// The strip being drawn: one for the whole run, zero outside a map job.
TStripBuffer& StripBuffer();

}  // namespace zarquex
