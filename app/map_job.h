// The map job: one level's plane, layer or composite read from the ROM,
// drawn and saved as one PNG file, drawn while the file is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/arguments.h"
#include "app/output_place.h"
#include "mappicture/map_save.h"
#include "output/picture_job.h"
#include "platform/result.h"
#include "pngwriter/imagedata.h"
#include "rom/resources.h"
#include "rom/romimage.h"

namespace zarquex {

// Whether a map job writes its progress text on standard output (-q: not).
enum class TProgressText : std::uint8_t { Shown, Hidden };

// How a map is made.
struct TMapJob {
  TMapFormat Format = TMapFormat::Rgba16;
  TProgressText Progress = TProgressText::Shown;
  // What compresses the image data: the encoder made for maps, or zlib
  // (level 9, level 8 for the palette picture).
  TDeflateEngine Engine = TDeflateEngine::TileMap;
  // 0: every usable processor; 1: the calling thread alone. The bytes are
  // the same.
  unsigned CompressionThreads = 0;
  // Whether the job says that the level leaves its picture blank; --all
  // says it once for all of the level's pictures instead (see
  // TSavedPicture::NothingDrawn).
  bool LevelNotes = true;

  TPictureJob Picture() const { return {Format, Engine, CompressionThreads}; }
};

// The level's resources read from the ROM image at `romPath`, unpacked once
// for all that is drawn of them; the image is closed again on return.
// `opened`, when given, is called once the image is open, before the level
// is read. A failure's cause is the one line for standard error.
TResult<TLevelData> ReadLevel(const std::string& romPath, std::uint8_t level,
                              const std::function<void(const TRomImage&)>& opened = {});

// Reads the level, draws the map and saves it as MapFileName(map) in
// `place`, whole or not at all, writing the progress text as it goes. Lines
// that do not fail the run (how the ROM was read, where the picture went,
// a level that leaves it blank) go to standard error. A failure's cause is
// the one line for standard error, for whatever reason the job failed (the
// standard library's exceptions, such as running out of memory, included):
// then no temporary file is left and an existing picture of the name is
// unchanged.
TResult<void> ExtractMap(const TMapArguments& map, const TOutputPlace& place, const TMapJob& job = {});

// The drawing and saving of ExtractMap, for a level already read
// (map.RomPath only names it in messages); "Done!" when the progress text
// is shown, then the notes of a saved map. The standard library's
// exceptions pass through.
TResult<TSavedPicture> SaveLevelMap(const TLevelData& level, const TMapArguments& map, const TOutputPlace& place,
                           const TMapJob& job);

}  // namespace zarquex
