// zarquex-readme-picture ROM LEVEL LEFT WIDTH OUT.png
//
// A part of a level's composite (plane A over plane B), the full height,
// columns LEFT to LEFT + WIDTH - 1, written as a palette picture through the
// project's encoder: the picture the README shows, small enough to keep in
// the repository and made again by the build target `readme_picture`.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/arguments.h"
#include "app/map_job.h"
#include "mappicture/map_drawing.h"
#include "mappicture/map_picture.h"
#include "pngwriter/pngwriter.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  if (argc != 6) {
    std::fprintf(stderr, "usage: zarquex-readme-picture ROM LEVEL LEFT WIDTH OUT.png\n");
    return 2;
  }
  const std::string romPath = argv[1];
  const std::uint8_t level = ParseLevel(argv[2]);
  const int left = std::atoi(argv[3]), width = std::atoi(argv[4]);
  if (left < 0 || width < 1 || left + width > kMapWidth) {
    std::fprintf(stderr, "zarquex-readme-picture: columns outside the map\n");
    return 2;
  }

  const TResult<TLevelData> loaded = ReadLevel(romPath, level);
  if (!loaded) {
    std::fprintf(stderr, "zarquex-readme-picture: %s\n", loaded.Cause().c_str());
    return 1;
  }
  const TLevelData& data = *loaded;
  const TPalette palette = ConvertPalette(data.Palette);

  // The strips the part covers, drawn once; their colours make the palette.
  const int first = left / kStripSize, last = (left + width - 1) / kStripSize;
  std::vector<std::unique_ptr<TStripBuffer>> strips;
  TMapPalette colours(palette, DrawnAsConsole(TMapPlanes::AB, std::nullopt));
  for (int s = first; s <= last; ++s) {
    strips.push_back(std::make_unique<TStripBuffer>());
    DrawMapStrip(data, palette, TMapPlanes::AB, s, *strips.back());
  }
  std::vector<RgbValue> row(static_cast<std::size_t>(width));
  auto rowOf = [&](int y) {
    for (int x = 0; x < width; ++x) {
      const int column = left + x;
      row[static_cast<std::size_t>(x)] =
          (*strips[static_cast<std::size_t>(column / kStripSize - first)])[static_cast<std::size_t>(y) * kStripSize + column % kStripSize];
    }
    return std::span<const RgbValue>(row);
  };
  for (int y = 0; y < kMapHeight; ++y) colours.Note(rowOf(y));
  colours.AssignIndices();

  TPNGPicture picture;
  if (!CreateIndexedPicture(picture, colours, width, kMapHeight)) {
    std::fprintf(stderr, "zarquex-readme-picture: the picture cannot be made\n");
    return 1;
  }
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  for (int y = 0; y < kMapHeight; ++y) {
    colours.ToIndices(rowOf(y), indices);
    picture.WriteIndexRun(0, y, indices);
  }
  if (const TResult<void> written = picture.WritePngFile(argv[5]); !written) {
    std::fprintf(stderr, "zarquex-readme-picture: cannot write '%s': %s\n", argv[5], written.Cause().c_str());
    return 1;
  }
  return 0;
}
