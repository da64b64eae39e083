// The map browser: index.html, a page that shows the levels of a run with
// zoom, the console's four layers, grids and a readout of the tiles under
// the pointer, and beside it one script of data per level (its patterns,
// palette and layout, from which the page draws the map itself). Opened as
// a file, it needs no server and fetches nothing from the network.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

// The page that lists `levels`, in that order, the first shown first: the
// template with its style, its level list and its script filled in. A
// failure when the template lacks a mark.
TResult<std::string> PageText(const std::vector<std::uint8_t>& levels);

// A mark of a template and what takes its place.
struct TMarkFill {
  std::string_view Mark;
  std::string_view Value;
};
// `text` with each mark of `fills` replaced by its value, in order: each
// mark is looked for after the one before it, so that text like a mark
// inside a value is never taken for one. A failure naming the first mark
// not found.
TResult<std::string> FilledMarks(std::string_view text, std::span<const TMarkFill> fills);

// A level's data script saved in `place`.
TResult<TSavedPicture> SaveLevelScript(std::uint8_t level, const TLevelData& data, const TOutputPlace& place);

// The page saved in `place`, listing `levels`.
TResult<TSavedPicture> SavePage(const std::vector<std::uint8_t>& levels, const TOutputPlace& place);

}  // namespace zarquex
