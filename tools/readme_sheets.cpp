// zarquex-readme-sheets ROM LEVEL DIR
//
// A crop of each of a level's sheets, drawn with the tool's own code and
// written as palette pictures through the project's encoder: the pictures
// the README shows, made again by the build target `readme_sheets`.
//   DIR/levelNN-tiles.png     the first eight rows of tiles, both palette lines, twice the size
//   DIR/levelNN-blocks.png    the first three rows of plane A's blocks with the grid and numbers, twice the size
#include <cstdio>
#include <memory>
#include <string>

#include "app/arguments.h"
#include "app/map_job.h"
#include "platform/filesystem.h"
#include "platform/text.h"
#include "sheets/sheet_files.h"

int main(int argc, char** argv) {
  using namespace zarquex;
  if (argc != 4) {
    std::fprintf(stderr, "usage: zarquex-readme-sheets ROM LEVEL DIR\n");
    return 2;
  }
  const std::string romPath = argv[1];
  const std::uint8_t level = ParseLevel(argv[2]);
  const TResult<TLevelData> loaded = ReadLevel(romPath, level);
  if (!loaded) {
    std::fprintf(stderr, "zarquex-readme-sheets: %s\n", loaded.Cause().c_str());
    return 1;
  }
  const TLevelData& data = *loaded;
  const TPalette palette = ConvertPalette(data.Palette);
  const std::string directory = DirectoryPrefix(argv[3]);
  const std::string stem = "level" + IntToStrPadded(level, 2);

  const TSheet tiles = CropSheet(DrawLevelSheet(data, TSheetKind::Tiles, false), 0, 0, 2 * kTileSheetColumns, 8);
  const TSheet blocks = CropSheet(DrawLevelSheet(data, TSheetKind::BlocksA, true), 0, 0, kBlockSheetColumns, 3);
  TPictureJob job;
  job.Format = TMapFormat::Indexed;
  job.CompressionThreads = 1;
  const TOutputPlace place{directory};
  for (const TResult<TSavedPicture>& saved : {SaveSheetFile(tiles, {2, false}, palette, place, stem + "-tiles.png", job),
                                              SaveSheetFile(blocks, {2, true}, palette, place, stem + "-blocks.png", job)}) {
    if (!saved) {
      std::fprintf(stderr, "zarquex-readme-sheets: %s\n", saved.Cause().c_str());
      return 1;
    }
  }
  return 0;
}
