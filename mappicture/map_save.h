// One level's map drawn and saved as one PNG file: a plane, a layer or the
// composite, drawn a band at a time while the file is written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "mappicture/map_picture.h"
#include "output/picture_job.h"
#include "output/saved_file.h"
#include "platform/result.h"
#include "render/layers.h"
#include "rom/resources.h"

namespace zarquex {

// "Level_07_PlaneA.png": the level and the plane's name ("A", "B", "X",
// "AB"), with --priority's layer after it ("Level_07_PlaneAB_Low.png").
std::string MapFileName(std::uint8_t level, const std::string& planeName, std::optional<TPriority> layer = {});

struct TSavedMap {
  TSavedPicture Saved;
  // A single plane keyed on black drew no cell that is not black: the
  // picture is blank. Never so for a map drawn by the console's rules.
  bool Blank = false;
};

// Draws the map of `planes` (with `layer`, only that priority's tiles) and
// saves it as `fileName` in `place`, whole or not at all; then no temporary
// file is left and an existing picture of the name is unchanged.
// `bandStarted`, when given, is called before each of the map's 32 bands
// is drawn (the progress text). A failure's cause is the one line for
// standard error. The standard library's exceptions pass through.
// Thread: the calling thread draws; the picture's compression threads
// (job.CompressionThreads) only read what it lends them.
TResult<TSavedMap> SaveLevelMap(const TLevelData& level, TMapPlanes planes, std::optional<TPriority> layer,
                                const std::string& fileName, const TOutputPlace& place, const TPictureJob& job,
                                std::function<void()> bandStarted = {});

}  // namespace zarquex
