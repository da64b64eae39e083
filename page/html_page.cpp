#include "page/html_page.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "output/base64.h"
#include "output/level_files.h"
#include "rom/resources.h"  // the layout and pattern bytes a map reads

namespace zarquex {

// The page's files as they are kept beside this one, built into the program.
extern const unsigned char kPageTemplate[];
extern const unsigned char kPageStyle[];
extern const unsigned char kPageScript[];

namespace {

std::string_view TextOf(const unsigned char* bytes) { return reinterpret_cast<const char*>(bytes); }

std::string Base64Of(std::span<const std::uint8_t> bytes, std::size_t limit) {
  return Base64(bytes.first(std::min(bytes.size(), limit)));
}

}  // namespace

TResult<std::string> FilledMarks(std::string_view text, std::span<const TMarkFill> fills) {
  std::string out;
  out.reserve(text.size());
  for (const TMarkFill& fill : fills) {
    const std::size_t at = text.find(fill.Mark);
    if (at == std::string_view::npos) {
      return Failure("the page's template has no mark " + std::string(fill.Mark) + " where it is filled");
    }
    out += text.substr(0, at);
    out += fill.Value;
    text.remove_prefix(at + fill.Mark.size());
  }
  out += text;
  return out;
}

std::string LevelScriptFileName(std::uint8_t level) { return LevelFileName(level, ".js"); }

std::string LevelScript(std::uint8_t level, const TLevelData& data) {
  // Only what a map can show: the page reads missing bytes as 0, as the
  // drawing does.
  return "zarquexLevel(" + std::to_string(level) + ",\n\"" + Base64Of(data.Palette, data.Palette.size()) +
         "\",\n\"" + Base64Of(data.Patterns, kPatternBytesUsed) + "\",\n\"" +
         Base64Of(data.Layout, kLayoutBytesUsed) + "\");\n";
}

TResult<std::string> PageText(const std::vector<std::uint8_t>& levels) {
  std::string options;
  for (const std::uint8_t level : levels) {
    options += "      <option value=\"" + std::to_string(level) + "\" data-file=\"" + LevelScriptFileName(level) +
               "\">Level " + std::to_string(level) + "</option>\n";
  }
  if (!options.empty()) options.pop_back();  // the template ends the line
  const TMarkFill fills[] = {
      {"@STYLE@", TextOf(kPageStyle)}, {"@LEVEL_OPTIONS@", options}, {"@SCRIPT@", TextOf(kPageScript)}};
  return FilledMarks(TextOf(kPageTemplate), fills);
}

TResult<TSavedPicture> SaveLevelScript(std::uint8_t level, const TLevelData& data, const TOutputPlace& place) {
  return SaveTextFile(LevelScript(level, data), place, LevelScriptFileName(level));
}

TResult<TSavedPicture> SavePage(const std::vector<std::uint8_t>& levels, const TOutputPlace& place) {
  const TResult<std::string> text = PageText(levels);
  if (!text) return CannotWrite(place.Directory + kPageFileName, text.Failure());
  return SaveTextFile(*text, place, kPageFileName);
}

}  // namespace zarquex
