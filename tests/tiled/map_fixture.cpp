/*
 * Builds the text of a small level map from a TMapFixture, as TMX or as JSON, and serves such
 * texts by path from memory. A layer's cells are looked up by name, turned into bytes with the low
 * byte first, packed, written as Base64 and set into the layer's element or object; the number and
 * tile-element forms skip the byte steps. Names and fragments are pasted in unescaped, so the
 * fixture must hold text already valid for the format. A failed packing throws, which ends the
 * test instead of giving the reader a broken map.
 */
#include "map_fixture.h"

#include <stdexcept>

#include <zlib.h>
#if ZARQUEX_HAVE_ZSTD
#include <zstd.h>
#endif

namespace zarquex::testsupport {

namespace {

// Shifts make the order the same on every host: 0x80000001 becomes 01 00 00 80.
std::vector<std::uint8_t> LittleEndian(std::span<const std::uint32_t> cells) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 * cells.size());
  for (const std::uint32_t cell : cells)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(cell >> (8 * b)));
  return bytes;
}

// A layer without an entry is all empty at the map's present size. An entry is returned at the
// size it has, even if Width or Height changed after it was made.
std::vector<std::uint32_t> CellsOf(const TMapFixture& map, const std::string& layer) {
  const auto it = map.Cells.find(layer);
  if (it != map.Cells.end()) return it->second;
  return std::vector<std::uint32_t>(std::size_t{map.Width} * map.Height, 0);
}

// Each text starts with a blank because Tmx appends it straight to "<data". Tile elements are the
// form with no encoding attribute.
std::string TmxEncoding(TLayerForm form) {
  switch (form) {
    case TLayerForm::Csv: return " encoding=\"csv\"";
    case TLayerForm::Base64: return " encoding=\"base64\"";
    case TLayerForm::Zlib: return " encoding=\"base64\" compression=\"zlib\"";
    case TLayerForm::Gzip: return " encoding=\"base64\" compression=\"gzip\"";
    case TLayerForm::Zstd: return " encoding=\"base64\" compression=\"zstd\"";
    case TLayerForm::XmlTiles: return "";
  }
  return "";
}

}  // namespace

// The grid takes its size from Width and Height at this call, so change those first. A layer
// missing from Layers keeps its cells here but is not written.
void TMapFixture::Set(const std::string& layer, int column, int row, std::uint32_t value) {
  std::vector<std::uint32_t>& cells = Cells[layer];
  cells.resize(std::size_t{Width} * Height, 0);
  // Cells run row by row: column 5 of row 31 at width 2048 is index 63493. Keep column below
  // Width, as at() checks just the whole index.
  cells.at(std::size_t(row) * Width + std::size_t(column)) = value;
}

// Three bytes form a 24-bit group that is read as four six-bit digits, the highest first. The
// single byte 'f' (0x66) gives 0x660000, so digits 25 and 32, then padding: "Zg==".
std::string Base64Text(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (count > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
    if (count > 2) group |= bytes[i + 2];
    // A group of count bytes needs count + 1 digits; the places after them are padding.
    for (std::size_t k = 0; k < 4; ++k) out += k <= count ? kDigits[(group >> (18 - 6 * k)) & 63u] : '=';
  }
  return out;
}

// Forms other than Zstd and Gzip come out as a zlib stream, so LayerData handles plain Base64
// before it gets here.
std::vector<std::uint8_t> Packed(std::span<const std::uint8_t> bytes, TLayerForm form) {
  if (form == TLayerForm::Zstd) {
#if ZARQUEX_HAVE_ZSTD
    // The bound is the largest size the packed data can have, so one call has room enough; the
    // buffer is then cut to the size used.
    std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
    const std::size_t size = ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3);
    if (ZSTD_isError(size)) throw std::runtime_error("zstd");
    out.resize(size);
    return out;
#else
    throw std::runtime_error("this build has no zstd");
#endif
  }
  z_stream stream{};
  // 15 is the window size with a zlib header; adding 16 asks zlib for a gzip header and trailer
  // instead.
  if (deflateInit2(&stream, 9, Z_DEFLATED, form == TLayerForm::Gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // With room for the worst case, a single deflate call with Z_FINISH can reach the end of the
  // stream.
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 64);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  // Ends the stream before the result is tested, so that its memory is freed on the throw as well.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(out.size() - stream.avail_out);
  return out;
}

// Gives just the content of the data element; TmxEncoding must be asked with the same form for the
// attributes to match it.
std::string LayerData(std::span<const std::uint32_t> cells, TLayerForm form) {
  switch (form) {
    case TLayerForm::Csv: {
      std::string text = "\n";
      for (std::size_t i = 0; i < cells.size(); ++i) text += std::to_string(cells[i]) + (i + 1 < cells.size() ? "," : "\n");
      return text;
    }
    case TLayerForm::XmlTiles: {
      std::string text;
      for (const std::uint32_t cell : cells) text += cell == 0 ? "<tile/>" : "<tile gid=\"" + std::to_string(cell) + "\"/>";
      return text;
    }
    case TLayerForm::Base64: return Base64Text(LittleEndian(cells));
    // The line breaks and blanks around the digits are part of the TMX layout, so the reader has
    // to skip them; Tmj strips them again.
    default: return "\n   " + Base64Text(Packed(LittleEndian(cells), form)) + "\n  ";
  }
}

std::string Tmx(const TMapFixture& map) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" orientation=\"orthogonal\" "
                    "renderorder=\"right-down\" width=\"" + std::to_string(map.Width) + "\" height=\"" +
                    std::to_string(map.Height) + "\" tilewidth=\"" + std::to_string(map.TileWidth) +
                    "\" tileheight=\"" + std::to_string(map.TileHeight) + "\" infinite=\"" +
                    (map.Infinite ? "1" : "0") + "\">\n";
  if (map.Level) xml += " <properties><property name=\"level\" type=\"int\" value=\"" + *map.Level + "\"/></properties>\n";
  xml += " " + map.TmxTilesets + "\n";
  int id = 1;
  for (const std::string& name : map.Layers) {
    // The extra attributes go to the first layer alone, and must be read before id is raised
    // below.
    const std::string more = id == 1 && !map.LayerAttributes.first.empty() ? " " + map.LayerAttributes.first : "";
    xml += " <layer id=\"" + std::to_string(id++) + "\" name=\"" + name + "\" width=\"" + std::to_string(map.Width) +
           "\" height=\"" + std::to_string(map.Height) + "\"" + more + ">\n  <data" + TmxEncoding(map.Form) + ">" +
           LayerData(CellsOf(map, name), map.Form) + "</data>\n </layer>\n";
  }
  xml += " " + map.TmxExtra + "\n</map>\n";
  return xml;
}

std::string Tmj(const TMapFixture& map) {
  std::string json = "{\"type\":\"map\",\"version\":\"1.8\",\"orientation\":\"orthogonal\",\"width\":" +
                     std::to_string(map.Width) + ",\"height\":" + std::to_string(map.Height) +
                     ",\"tilewidth\":" + std::to_string(map.TileWidth) + ",\"tileheight\":" +
                     std::to_string(map.TileHeight) + ",\"infinite\":" + (map.Infinite ? "true" : "false");
  if (map.Level) json += ",\"properties\":[{\"name\":\"level\",\"type\":\"int\",\"value\":" + *map.Level + "}]";
  json += ",\"tilesets\":" + map.JsonTilesets + ",\"layers\":[";
  bool first = true;
  for (const std::string& name : map.Layers) {
    json += first ? "" : ",";
    json += "{\"type\":\"tilelayer\",\"name\":\"" + name + "\",\"width\":" + std::to_string(map.Width) +
            ",\"height\":" + std::to_string(map.Height) + ",\"x\":0,\"y\":0,";
    // The text is one or more "key":value pairs without a closing comma, which is added here.
    if (first && !map.LayerAttributes.second.empty()) json += map.LayerAttributes.second + ",";
    first = false;
    const std::vector<std::uint32_t> cells = CellsOf(map, name);
    switch (map.Form) {
      case TLayerForm::Csv:
      // JSON has no tile elements, so this form is written as the same array of numbers as Csv.
      case TLayerForm::XmlTiles: {
        json += "\"data\":[";
        for (std::size_t i = 0; i < cells.size(); ++i) json += (i ? "," : "") + std::to_string(cells[i]);
        json += "]}";
        break;
      }
      default: {
        std::string data = LayerData(cells, map.Form);
        // A raw line break is not allowed inside a JSON string. Base64 uses neither character, so
        // no data is lost.
        std::erase_if(data, [](char c) { return c == '\n' || c == ' '; });
        const char* compression = map.Form == TLayerForm::Zlib ? "zlib" : map.Form == TLayerForm::Gzip ? "gzip"
                                  : map.Form == TLayerForm::Zstd ? "zstd" : "";
        json += "\"encoding\":\"base64\",\"compression\":\"" + std::string(compression) + "\",\"data\":\"" + data + "\"}";
      }
    }
  }
  // Without tile layers `first` is still true, and a comma here would break the array.
  if (!map.JsonExtra.empty()) json += (first ? "" : ",") + map.JsonExtra;
  json += "]}";
  return json;
}

// Paths are compared as plain text: "maps/../sets/a" and "sets/a" are two files. Tests look for
// this message inside the reader's refusals.
TResult<std::vector<std::uint8_t>> TMemoryFiles::Load(const std::string& path) const {
  const auto it = files_.find(path);
  if (it == files_.end()) return Failure("No such file or directory");
  return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

}  // namespace zarquex::testsupport
