/*
 * Draws one level's map and saves it as a PNG. An indexed picture needs a pass over the map first,
 * because its bit depth and palette must be settled before the picture is created. The drawing
 * then acts as the picture's row source while SavePicture writes the file, so drawing and saving
 * happen together.
 */
#include "mappicture/map_save.h"

#include <utility>

#include "mappicture/map_colours.h"
#include "mappicture/map_drawing.h"
#include "output/level_files.h"
#include "render/vdp.h"

namespace zarquex {

std::string MapFileName(std::uint8_t level, const std::string& planeName, std::optional<TPriority> layer) {
  std::string rest = "_Plane" + planeName;
  if (layer) rest += *layer == TPriority::Low ? "_Low" : "_High";
  return LevelFileName(level, rest + ".png");
}

TResult<TSavedMap> SaveLevelMap(const TLevelData& level, TMapPlanes planes, std::optional<TPriority> layer,
                                const std::string& fileName, const TOutputPlace& place, const TPictureJob& job,
                                std::function<void()> bandStarted) {
  const TPalette palette = ConvertPalette(level.Palette);
  std::optional<TMapPalette> colours;
  if (job.Format == TMapFormat::Indexed) colours = NoteMapColours(level, palette, planes, layer);

  // The picture keeps no rows: the drawing lends them to the encoder, a
  // band at a time, as it draws them.
  TPNGPicture picture;
  const TImageMemory lent = TImageMemory::Lent;
  if (!(colours ? CreateIndexedMapPicture(picture, *colours, lent, job.Engine)
                : CreateMapPicture(picture, lent, job.Engine))) {
    return Failure(CannotWrite(place.Directory + fileName, "the picture cannot be made"));
  }
  // Set after the picture is made, because making it puts the thread count back to 0.
  picture.CompressionThreads = job.CompressionThreads;
  TMapDrawing drawing(level, palette, planes, colours ? &*colours : nullptr, std::move(bandStarted), layer);
  picture.RowSource = &drawing;
  TResult<TSavedPicture> saved = SavePicture(picture, place, fileName);
  // The drawing is destroyed before the picture, so the picture must not keep a pointer to it.
  picture.RowSource = nullptr;
  if (!saved) return Failure(saved.Cause());
  return TSavedMap{std::move(*saved), !DrawnAsConsole(planes, layer) && !drawing.DrewColour()};
}

}  // namespace zarquex
