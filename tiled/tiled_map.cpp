/*
 * Turns a level's layout into the text of a Tiled map and saves it beside a picture of its tiles.
 * The layer words of each plane are split by priority into two arrays of 32-bit cells, which are
 * compressed with zlib, written as base64 and set into hand-built XML, followed by one object per
 * block. The tileset picture has to be saved first, because the map is then put in the place where
 * that picture went. The functions share no state beyond constants.
 */
#include "tiled/tiled_map.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <zlib.h>

#include "output/level_files.h"
#include "render/layers.h"
#include "render/sheets.h"
#include "sheets/sheet_files.h"

namespace zarquex {

namespace {

// A tile layer takes the words of one plane and keeps those of one priority, so each plane feeds
// two layers.
struct TTiledLayer {
  const char* Name;
  TPlane Plane;
  TPriority Priority;
};
// Back to front, as the console stacks them.
constexpr TTiledLayer kTiledLayers[] = {
    {"PlaneB_Low", TPlane::B, TPriority::Low},
    {"PlaneA_Low", TPlane::A, TPriority::Low},
    {"PlaneB_High", TPlane::B, TPriority::High},
    {"PlaneA_High", TPlane::A, TPriority::High},
};

// The length of the UTF-8 sequence at the start of `text` that XML 1.0 can
// carry as a character, or 0 when there is none.
std::size_t XmlCharLength(std::string_view text) {
  // Where char is signed, bytes from 0x80 up would compare as negative numbers without this cast.
  // Byte 0 is read unchecked, so the text must not be empty.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned first = byte(0);
  if (first < 0x80) return first >= 0x20 || first == '\t' || first == '\n' || first == '\r' ? 1 : 0;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // 0xC0 and 0xC1 could only start overlong forms, so they fall through to the 0 below, as does a
  // continuation byte with no start before it.
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1Fu;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0Fu;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text stops here, which keeps the loop below inside the
  // view.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = code << 6 | (byte(i) & 0x3Fu);
  }
  // E0 80 AF, for instance, decodes to 0x2F, which is below 0x800 and so is refused.
  const std::uint32_t shortest = length == 3 ? 0x800u : length == 4 ? 0x10000u : 0x80u;
  if (code < shortest || code > 0x10FFFFu) return 0;        // overlong, or past Unicode
  if (code >= 0xD800u && code <= 0xDFFFu) return 0;         // surrogates
  if (code == 0xFFFEu || code == 0xFFFFu) return 0;         // not characters
  return length;
}

std::string ZlibCompressed(std::span<const std::uint8_t> bytes) {
  // Goes in as the room available and comes back as the bytes written, to which the string is then
  // cut.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  const int result = compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(),
                               static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION);
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // compressBound is room enough for any input: nothing else can fail.
  out.resize(size);
  return out;
}

// The cells of one layer, row after row, as Tiled reads them: 32-bit
// little-endian tile numbers, 0 where the layer has no tile.
std::vector<std::uint8_t> LayerCells(const std::vector<std::uint16_t>& words, TPriority priority) {
  std::vector<std::uint8_t> cells(4 * words.size(), 0);
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Skipped words leave their cell at 0, so a position keeps its place in the array and the
    // layers stay aligned.
    if (DecodeNameWord(words[i]).priority != priority) continue;
    const std::uint32_t cell = TiledCell(words[i]);
    // Shifting the bytes out gives the same order on any machine: 0x80000201 becomes 01 02 00 80.
    for (int b = 0; b < 4; ++b) cells[4 * i + std::size_t(b)] = static_cast<std::uint8_t>(cell >> (8 * b));
  }
  return cells;
}

std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
  return text;
}

// The file name of a path as given on the command line.
std::string_view FileNameOf(std::string_view path) {
#ifdef _WIN32
  // The colon counts as a separator too, so that "C:game.bin" gives "game.bin".
  const std::size_t cut = path.find_last_of("\\/:");
#else
  const std::size_t cut = path.find_last_of('/');
#endif
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string TiledMapFileName(std::uint8_t level) { return LevelFileName(level, ".tmx"); }
std::string TilesetFileName(std::uint8_t level) { return LevelFileName(level, "_Tileset.png"); }

std::uint32_t TiledCell(std::uint16_t layerWord) {
  const TNameWord word = DecodeNameWord(layerWord & kLayerWordMask);
  std::uint32_t cell = 1 + static_cast<std::uint32_t>(TilesetTile(word.paletteLine & 1, word.patternNumber & 0x1FF));
  if (word.horizontalFlip) cell |= kTiledFlipHorizontally;
  if (word.verticalFlip) cell |= kTiledFlipVertically;
  return cell;
}

std::string XmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = XmlCharLength(text);
    if (length == 0) {
      // Only one byte is dropped before trying again, so a valid character right after a bad byte
      // survives. A lone E2 82 at the end becomes two replacement characters.
      out += "\xEF\xBF\xBD";
      text.remove_prefix(1);
      continue;
    }
    // The first byte is enough to choose by, since no multi-byte sequence starts with an ASCII
    // value.
    switch (text[0]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Kept as they are only through references: a parser turns a
      // literal one in an attribute into a blank.
      case '\t': out += "&#9;"; break;
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      default: out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string Base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (count > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (count > 2) group |= bytes[i + 2];
    // A group of `count` bytes needs count + 1 digits and is padded to four. The single byte 0x4D
    // makes the group 0x4D0000, whose digits 19 and 16 give "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= count ? kDigits[(group >> (18 - 6 * k)) & 63u] : '=';
  }
  return out;
}

std::string TiledMapText(const TLevelData& level, std::uint8_t levelNumber, std::string_view romName) {
  const std::string number = std::to_string(levelNumber);
  std::string xml;
  xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The next layer id is fixed at 6 because the four tile layers take ids 1 to 4 and the object
  // layer takes 5. Adding a layer means raising it.
  xml += "<map version=\"1.8\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" +
         std::to_string(kLevelTileColumns) + "\" height=\"" + std::to_string(kLevelTileRows) +
         "\" tilewidth=\"8\" tileheight=\"8\" infinite=\"0\" nextlayerid=\"6\" nextobjectid=\"";
  // The offset holds only while later code appends and nothing before it changes length.
  const std::size_t objectCountAt = xml.size();  // filled in once the blocks are counted
  xml += "\">\n";
  xml += " <properties>\n";
  xml += "  <property name=\"level\" type=\"int\" value=\"" + number + "\"/>\n";
  xml += "  <property name=\"rom\" value=\"" + XmlText(romName) + "\"/>\n";
  xml += " </properties>\n";
  // Tile 512 * line + pattern; see TiledCell.
  xml += " <tileset firstgid=\"1\" name=\"" + LevelFileName(levelNumber) +
         "\" tilewidth=\"8\" tileheight=\"8\" tilecount=\"" + std::to_string(kTilesetTiles) + "\" columns=\"" +
         std::to_string(kTilesetColumns) + "\">\n";
  xml += "  <image source=\"" + XmlText(TilesetFileName(levelNumber)) + "\" width=\"" +
         std::to_string(kTilesetColumns * kTileSize) + "\" height=\"" +
         std::to_string(kTilesetTiles / kTilesetColumns * kTileSize) + "\"/>\n";
  xml += " </tileset>\n";

  const std::vector<std::uint16_t> planeA = LevelLayerWords(level.Layout, TPlane::A);
  const std::vector<std::uint16_t> planeB = LevelLayerWords(level.Layout, TPlane::B);
  int layerId = 1;
  for (const TTiledLayer& layer : kTiledLayers) {
    const std::vector<std::uint8_t> cells = LayerCells(layer.Plane == TPlane::A ? planeA : planeB, layer.Priority);
    const std::string packed = ZlibCompressed(cells);
    xml += " <layer id=\"" + std::to_string(layerId++) + "\" name=\"" + layer.Name + "\" width=\"" +
           std::to_string(kLevelTileColumns) + "\" height=\"" + std::to_string(kLevelTileRows) + "\">\n";
    xml += "  <data encoding=\"base64\" compression=\"zlib\">";
    xml += Base64(std::span(reinterpret_cast<const std::uint8_t*>(packed.data()), packed.size()));
    xml += "</data>\n";
    xml += " </layer>\n";
  }

  // Every block where the block map places it, plane A's then plane B's,
  // each row from left to right.
  xml += " <objectgroup id=\"" + std::to_string(layerId) + "\" name=\"Blocks\" visible=\"0\">\n";
  int objectId = 1;
  // The objects' width and height are written as a literal 32 and must agree with this value.
  constexpr int blockPixels = kBlockTiles * kTileSize;
  for (const TPlane plane : {TPlane::A, TPlane::B}) {
    for (int row = 0; row < PlaneBlockRows(plane); ++row) {
      for (int column = 0; column < kLevelBlockColumns; ++column) {
        const unsigned block = BlockAt(level.Layout, plane, column, row);
        // Ids run on across both planes, so they stay unique in the map. The block in column 3 of
        // row 1 lies at x 96, y 32.
        xml += "  <object id=\"" + std::to_string(objectId++) + "\" name=\"" + (plane == TPlane::A ? "A " : "B ") +
               Hex2(block) +
               "\" x=\"" + std::to_string(column * blockPixels) + "\" y=\"" + std::to_string(row * blockPixels) +
               "\" width=\"32\" height=\"32\"/>\n";
      }
    }
  }
  xml += " </objectgroup>\n";
  xml += "</map>\n";
  // The counter already stands one past the last id given, which is just what nextobjectid wants.
  xml.insert(objectCountAt, std::to_string(objectId));
  return xml;
}

TResult<TSavedTiledMap> SaveTiledMap(const TLevelData& level, std::uint8_t levelNumber, const std::string& romPath,
                                     const TOutputPlace& place, const TPictureJob& job) {
  const std::string tilesetName = TilesetFileName(levelNumber);
  TResult<TSavedPicture> tileset =
      SaveSheetFile(DrawTileset(level.Patterns), TSheetView{}, ConvertPalette(level.Palette), place, tilesetName, job);
  if (!tileset) return Failure(tileset.Cause());

  // Only the ROM's file name goes into the map, not the folders leading to it.
  const std::string text = TiledMapText(level, levelNumber, FileNameOf(romPath));
  // The map names its picture by bare file name, so the two must share a folder for Tiled to find
  // it. That is why the place comes from the saved tileset and not straight from `place`.
  TResult<TSavedPicture> map = SaveTextFile(text, PlaceOfSaved(place, *tileset), TiledMapFileName(levelNumber));
  if (!map) return Failure(map.Cause());
  return TSavedTiledMap{std::move(*tileset), std::move(*map)};
}

}  // namespace zarquex
