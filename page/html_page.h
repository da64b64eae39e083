// The map browser: index.html, a page that shows the levels of a run with
// zoom, the console's four layers, grids and a readout of the tiles under
// the pointer, and beside it one script of data per level (its patterns,
// palette and layout, from which the page draws the map itself). Opened as
// a file, it needs no server and fetches nothing from the network.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/saved_file.h"
#include "platform/result.h"
#include "rom/resources.h"

namespace zarquex {

constexpr const char* kPageFileName = "index.html";

// "Level_07.js": the data script of a level.
std::string LevelScriptFileName(std::uint8_t level);

// The data script: one call of the page's zarquexLevel(level, palette,
// patterns, layout), each resource in base64, cut to the bytes a map uses.
std::string LevelScript(std::uint8_t level, const TLevelData& data);

// The page that lists `levels`, in that order, the first shown first.
std::string PageText(const std::vector<std::uint8_t>& levels);

// `bytes` as base64 (RFC 4648, with padding).
std::string Base64(const std::uint8_t* bytes, std::size_t size);

// A level's data script saved in `place`.
TResult<TSavedPicture> SaveLevelScript(std::uint8_t level, const TLevelData& data, const TOutputPlace& place);

// The page saved in `place`, listing `levels`.
TResult<TSavedPicture> SavePage(const std::vector<std::uint8_t>& levels, const TOutputPlace& place);

}  // namespace zarquex
