/*
 * Reads Tiled maps, in XML or JSON, into TTiledMap values with a level's four tile layers, its
 * tileset and its level number. ReadTiledMaps loads the named file and follows a world to the maps
 * it lists; ParseTiledMap picks the form and hands over to ParseXmlMap or ParseJsonMap. These two
 * find the parts, and a TMapBuilder checks and collects them, so that both forms obey the same
 * rules. Its Finish comes last and gives the map back if nothing was refused. Faults go to the
 * caller's TMapFindings and reading goes on where it can, so one run can name several.
 */
#include "tiled/map_reader.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include "platform/quoted.h"
#include "platform/stream.h"
#include "tiled/layer_data.h"

namespace zarquex {

namespace {

using TJson = nlohmann::json;

enum class TFileForm { Xml, Json, Unknown };

// What a file holds, from its first character after a byte order mark and
// white space.
TFileForm FormOf(std::span<const std::uint8_t> bytes) {
  std::size_t i = 0;
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r')) ++i;
  // An empty file, or one of white space alone, ends here, before the tests below read bytes[i].
  if (i == bytes.size()) return TFileForm::Unknown;
  if (bytes[i] == '<') return TFileForm::Xml;
  if (bytes[i] == '{') return TFileForm::Json;
  return TFileForm::Unknown;
}

// A decimal number of at most 32 bits with nothing around it.
std::optional<std::uint32_t> Unsigned(std::string_view text) {
  // Ten digits are enough for 4294967295, and even 9999999999 fits in 64 bits, so one range test
  // after the loop will do. Eleven characters fail even when the first are zeros.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Empty both for a missing attribute and for one that is no number, so callers refuse the two
// alike. A null node works too, as pugixml finds no attribute in it; TilesetFromXml relies on that
// when there is no picture.
std::optional<std::uint32_t> XmlUnsigned(const pugi::xml_node& node, const char* name) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return std::nullopt;
  return Unsigned(attribute.value());
}

// Null when `object` is no object or lacks the key, so callers need not test its type first. The
// pointer leads into `object` and must not outlive it.
const TJson* JsonMember(const TJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The JSON library keeps a whole number without a minus sign as unsigned, so 8 passes, while -8,
// 8.0 and the text "8" give nothing.
std::optional<std::uint32_t> JsonUnsigned(const TJson& object, const char* key) {
  const TJson* value = JsonMember(object, key);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  const std::uint64_t number = value->get<std::uint64_t>();
  if (number > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// A number, 0 where there is none.
double JsonNumber(const TJson& object, const char* key) {
  const TJson* value = JsonMember(object, key);
  return value != nullptr && value->is_number() ? value->get<double>() : 0.0;
}

// A value of another type counts as missing; no conversion is tried.
std::optional<std::string> JsonString(const TJson& object, const char* key) {
  const TJson* value = JsonMember(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// For messages about sizes that may not have been readable: a missing width beside a height of 64
// gives "? x 64".
std::string SizeText(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
  const auto number = [](std::optional<std::uint32_t> n) { return n ? std::to_string(*n) : std::string("?"); };
  return number(width) + " x " + number(height);
}

std::string CellCountText() { return std::to_string(kTiledMapColumns) + " x " + std::to_string(kTiledMapRows); }

// One map being read, from either form: what has been found so far, and
// the refusals, each naming the file.
class TMapBuilder {
 public:
  // Keeps references to `findings` and `load`, so both must outlive the builder. The path is kept
  // in the map because the names of other files are resolved against it.
  TMapBuilder(const std::string& path, TMapFindings& findings, const TMapFileLoader& load)
      : findings_(findings), load_(load), where_(Quoted(path) + ": ") {
    map_.Path = path;
  }

  // Also marks the map as lost: nothing clears refused_ again, and Finish then returns no map.
  // Note leaves the flag alone.
  void Refuse(const std::string& text) {
    findings_.Refuse(where_ + text);
    refused_ = true;
  }
  void Note(const std::string& text) { findings_.Note(where_ + text); }

  // The map's size; true when it is the level's, so that its layers can be
  // read.
  bool CheckSize(std::optional<std::uint32_t> width, std::optional<std::uint32_t> height,
                 std::optional<std::uint32_t> tileWidth, std::optional<std::uint32_t> tileHeight, bool infinite) {
    // An infinite map gets this one message; its width and height are not compared.
    if (infinite) {
      Refuse("an infinite map; the level's map has a fixed size of " + CellCountText() +
             " cells (untick Infinite in the map's properties)");
      return false;
    }
    bool fits = true;
    // An empty optional is unequal to a number, so a missing width or height is refused here too.
    // The tile size is tested even if this fails, so a map wrong in both gets both messages.
    if (width != std::uint32_t{kTiledMapColumns} || height != std::uint32_t{kTiledMapRows}) {
      Refuse("a map of " + SizeText(width, height) + " cells; the level's is " + CellCountText());
      fits = false;
    }
    if (tileWidth != std::uint32_t{kTiledTileSize} || tileHeight != std::uint32_t{kTiledTileSize}) {
      Refuse("a map of tiles of " + SizeText(tileWidth, tileHeight) + " pixels; the level's are 8 x 8");
      fits = false;
    }
    return fits;
  }

  // The `level` property's value as text, if the map has one.
  void SetLevel(const std::optional<std::string>& value) {
    // A missing property is left to Finish, which reports it.
    if (!value) return;
    const std::optional<std::uint32_t> level = Unsigned(*value);
    // The level is stored in 8 bits: without the limit, 256 would become level 0 in the cast
    // below.
    if (!level || *level > 255) {
      Refuse("the property level is " + Quoted(*value) + ", not a level number from 0 to 255");
      // Keeps Finish from adding that the property is missing.
      levelBad_ = true;
      return;
    }
    map_.Level = static_cast<std::uint8_t>(*level);
    levelSet_ = true;
  }

  // The layer `name` is a tile layer: which of the four it is, if one not
  // yet seen; a layer of another name is left out with a note.
  std::optional<std::size_t> TileLayer(std::string_view name) {
    const auto it = std::find(kTiledLayerNames.begin(), kTiledLayerNames.end(), name);
    if (it == kTiledLayerNames.end()) {
      OtherLayer(name);
      return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(it - kTiledLayerNames.begin());
    // Without this test the second layer's cells would replace the first's in SetCells.
    if (seen_[index]) {
      Refuse("two layers named " + std::string(name) + "; rename or remove one");
      return std::nullopt;
    }
    // Set before the cells are looked at, so a layer refused later for its size, offset or data is
    // not also reported as missing.
    seen_[index] = true;
    return index;
  }

  // A layer that holds no tiles (objects, a picture, a group of layers).
  void NonTileLayer(std::string_view name, std::string_view kind) {
    const auto it = std::find(kTiledLayerNames.begin(), kTiledLayerNames.end(), name);
    if (it == kTiledLayerNames.end()) {
      OtherLayer(name);
      return;
    }
    Refuse("the layer " + std::string(name) + " is " + std::string(kind) + ", not a tile layer");
    // The name has been found, if on the wrong kind of layer, so Finish must not call it missing
    // as well.
    seen_[static_cast<std::size_t>(it - kTiledLayerNames.begin())] = true;
  }

  // The readers of the cells check their number, not their shape. A layer with width and height
  // swapped would pass them and put its tiles in the wrong places, so the shape is tested here
  // first.
  bool CheckLayerSize(std::string_view name, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
    if (width == std::uint32_t{kTiledMapColumns} && height == std::uint32_t{kTiledMapRows}) return true;
    Refuse("the layer " + std::string(name) + " is " + SizeText(width, height) + " cells; the map's are " +
           CellCountText());
    return false;
  }

  // A layer moved in Tiled draws its cells elsewhere than their places,
  // which the console cannot.
  bool CheckOffset(std::string_view name, double x, double y) {
    if (x == 0 && y == 0) return true;
    Refuse("the layer " + std::string(name) + " is drawn moved by an offset; the console draws every cell in its "
           "place (set the layer's offset to 0, 0)");
    return false;
  }

  // The cause completes the sentence, as in "the layer ... holds no data". The cells are moved,
  // not copied, into the map.
  void SetCells(std::size_t layer, TResult<std::vector<std::uint32_t>> cells) {
    if (!cells) {
      Refuse("the layer " + std::string(kTiledLayerNames[layer]) + " holds " + cells.Cause());
      return;
    }
    map_.Layers[layer] = std::move(*cells);
  }

  // The map's first tileset: its first tile number, and the tileset file
  // it names or its own description.
  void SetTilesetXml(const pugi::xml_node& node) {
    const std::optional<std::uint32_t> firstGid = XmlUnsigned(node, "firstgid");
    // 0 is a cell without a tile, so it cannot be a tileset's first number. Finish also reads a
    // FirstGid of 0 as a map without a tileset.
    if (!firstGid || *firstGid == 0) {
      Refuse("its first tileset has no first tile number (firstgid)");
      return;
    }
    map_.Tileset.FirstGid = *firstGid;
    // With a source, the rest of the description stands in that file; without one it stands in
    // this node, and the picture's name is then relative to the map.
    if (const pugi::xml_attribute source = node.attribute("source")) {
      ExternalTileset(source.value());
    } else {
      TilesetFromXml(node, map_.Path);
    }
  }

  // The steps of SetTilesetXml for a JSON object; a rule changed in one has to change in the other
  // for both forms to be read alike.
  void SetTilesetJson(const TJson& object) {
    const std::optional<std::uint32_t> firstGid = JsonUnsigned(object, "firstgid");
    if (!firstGid || *firstGid == 0) {
      Refuse("its first tileset has no first tile number (firstgid)");
      return;
    }
    map_.Tileset.FirstGid = *firstGid;
    if (const std::optional<std::string> source = JsonString(object, "source")) {
      ExternalTileset(*source);
    } else {
      TilesetFromJson(object, map_.Path);
    }
  }

  // To be called once, after the parser has offered its last layer: it judges what is missing from
  // what was seen, and it moves map_ out.
  std::optional<TTiledMap> Finish() {
    // A tileset with a bad firstgid leaves FirstGid at 0 as well but has been refused by then,
    // hence the test of refused_. The line must stay ahead of the checks below, whose own refusals
    // would silence it.
    if (map_.Tileset.FirstGid == 0 && !refused_) Refuse("a map without a tileset");
    for (std::size_t k = 0; k < kTiledLayerNames.size(); ++k) {
      if (!seen_[k]) Refuse("no layer " + std::string(kTiledLayerNames[k]) + ", one of the level's four");
    }
    if (!levelSet_ && !levelBad_) Refuse("no property level, which says the level the map is of");
    if (refused_) return std::nullopt;
    return std::move(map_);
  }

 private:
  void OtherLayer(std::string_view name) {
    if (name == kBlocksLayerName) return;  // --tiled's own, shown only to the eye
    Note("the layer " + Quoted(name) + " is none of the level's and is left out");
  }

  // Loads through load_ and goes by the file's content, not its extension. A branch that succeeds
  // returns; a document that does not parse or is something else leaves the switch for the refusal
  // at the end.
  void ExternalTileset(std::string_view source) {
    const std::string path = PathBeside(map_.Path, source);
    map_.Tileset.SourcePath = path;
    const TResult<std::vector<std::uint8_t>> bytes = load_(path);
    if (!bytes) {
      Refuse("cannot read its tileset " + Quoted(path) + ": " + bytes.Cause());
      return;
    }
    switch (FormOf(*bytes)) {
      case TFileForm::Xml: {
        pugi::xml_document document;
        if (document.load_buffer(bytes->data(), bytes->size()) && document.document_element().name() == std::string_view("tileset")) {
          // Passes the tileset's own path, as its picture is named relative to it: map maps/a.tmx
          // with source sets/b.tsx gives maps/sets/b.tsx, and the picture b.png there becomes
          // maps/sets/b.png.
          TilesetFromXml(document.document_element(), path);
          return;
        }
        break;
      }
      case TFileForm::Json: {
        // With exceptions turned off, a parse error gives a discarded value, for which is_object
        // is false.
        const TJson object = TJson::parse(bytes->begin(), bytes->end(), nullptr, false);
        if (object.is_object()) {
          TilesetFromJson(object, path);
          return;
        }
        break;
      }
      case TFileForm::Unknown: break;
    }
    Refuse("its tileset " + Quoted(path) + " is no Tiled tileset");
  }

  // The picture's size gives the count when the tileset does not state it.
  void SetTileset(std::optional<std::string> name, std::optional<std::uint32_t> tileWidth,
                  std::optional<std::uint32_t> tileHeight, std::optional<std::uint32_t> tileCount,
                  std::optional<std::string> image, std::optional<std::uint32_t> imageWidth,
                  std::optional<std::uint32_t> imageHeight, const std::string& from) {
    TTiledTileset& tileset = map_.Tileset;
    tileset.Name = name.value_or("");
    // The refusal does not end the method: the remaining fields are still filled in, and Finish
    // holds the map back.
    if (tileWidth != std::uint32_t{kTiledTileSize} || tileHeight != std::uint32_t{kTiledTileSize}) {
      Refuse("its tileset " + Quoted(tileset.Name) + " has tiles of " + SizeText(tileWidth, tileHeight) +
             " pixels; the level's are 8 x 8");
    }
    if (image && !image->empty()) tileset.ImagePath = PathBeside(from, *image);
    // Tiled states 0 for a tileset whose picture it could not load.
    if (tileCount && *tileCount != 0) {
      tileset.TileCount = *tileCount;
    } else if (imageWidth && imageHeight) {
      // Only whole tiles count: a picture of 130 x 64 pixels gives 16 * 8 = 128. With neither a
      // count nor a picture size, TileCount is left as it was, and MapWords takes a 0 there for
      // the level's full tileset.
      tileset.TileCount = (*imageWidth / kTiledTileSize) * (*imageHeight / kTiledTileSize);
    }
  }

  void TilesetFromXml(const pugi::xml_node& node, const std::string& from) {
    const pugi::xml_node image = node.child("image");
    const pugi::xml_attribute name = node.attribute("name");
    const pugi::xml_attribute source = image.attribute("source");
    // pugixml's value() gives empty text for a missing attribute too; the optional keeps the two
    // cases apart.
    SetTileset(name ? std::optional<std::string>(name.value()) : std::nullopt, XmlUnsigned(node, "tilewidth"),
               XmlUnsigned(node, "tileheight"), XmlUnsigned(node, "tilecount"),
               source ? std::optional<std::string>(source.value()) : std::nullopt, XmlUnsigned(image, "width"),
               XmlUnsigned(image, "height"), from);
  }

  // JSON has the picture's name and size as members of the tileset itself, where XML has a child
  // element for them.
  void TilesetFromJson(const TJson& object, const std::string& from) {
    SetTileset(JsonString(object, "name"), JsonUnsigned(object, "tilewidth"), JsonUnsigned(object, "tileheight"),
               JsonUnsigned(object, "tilecount"), JsonString(object, "image"), JsonUnsigned(object, "imagewidth"),
               JsonUnsigned(object, "imageheight"), from);
  }

  TMapFindings& findings_;
  const TMapFileLoader& load_;
  std::string where_;
  TTiledMap map_;
  // By index into kTiledLayerNames: whether a layer of that name has turned up, usable or not.
  std::array<bool, kTiledLayerNames.size()> seen_{};
  bool levelSet_ = false;
  bool levelBad_ = false;
  bool refused_ = false;
};

// ---- TMX ----

std::optional<std::string> XmlLevelProperty(const pugi::xml_node& map) {
  // The first property of that name decides. A map without properties gives a null node, over
  // which the loop makes no round.
  for (const pugi::xml_node& property : map.child("properties").children("property")) {
    if (std::string_view(property.attribute("name").value()) != "level") continue;
    // A text of several lines is the element's content instead.
    const pugi::xml_attribute value = property.attribute("value");
    return value ? std::string(value.value()) : std::string(property.child_value());
  }
  return std::nullopt;
}

TResult<std::vector<std::uint32_t>> XmlLayerCells(const pugi::xml_node& data) {
  if (!data) return Failure("no data");
  // Tested before the encoding, because the cells of a chunked layer lie inside the chunk elements
  // and not directly in the data.
  if (data.child("chunk")) return Failure("chunks, as an infinite map has them");
  const std::string_view encoding = data.attribute("encoding").value();
  const std::string_view compression = data.attribute("compression").value();
  // The compression plays no part for CSV; it is handed on with base64 alone.
  if (encoding == "csv") return CsvCells(data.child_value(), kTiledMapCells);
  if (encoding == "base64") return Base64Cells(data.child_value(), compression, kTiledMapCells);
  if (!encoding.empty()) return Failure("data of the encoding " + Quoted(encoding) + ", which is none of Tiled's");
  // The older form: a <tile> element for each cell, without gid where
  // there is no tile.
  std::vector<std::uint32_t> cells;
  cells.reserve(kTiledMapCells);
  for (const pugi::xml_node& tile : data.children("tile")) {
    // Stops at the first surplus element, so cells does not outgrow what was reserved, however
    // many elements the file has.
    if (cells.size() == kTiledMapCells) return Failure("more cells than the layer's");
    const pugi::xml_attribute gid = tile.attribute("gid");
    // No gid at all is an empty cell and gives 0; a gid that is present but unreadable gives
    // nothing and fails on the next line.
    const std::optional<std::uint32_t> value = gid ? Unsigned(gid.value()) : std::uint32_t{0};
    if (!value) return Failure("a tile element whose gid is no tile number");
    cells.push_back(*value);
  }
  if (cells.size() != kTiledMapCells) {
    return Failure(std::to_string(cells.size()) + " tile elements, not one for each of the layer's " +
                   std::to_string(kTiledMapCells) + " cells");
  }
  return cells;
}

std::optional<TTiledMap> ParseXmlMap(std::span<const std::uint8_t> bytes, const std::string& path,
                                     TMapFindings& findings, const TMapFileLoader& load) {
  TMapBuilder builder(path, findings, load);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  // Without a document there is nothing for Finish to judge, so this returns directly, and no
  // messages about missing layers follow.
  if (!parsed) {
    builder.Refuse("no Tiled map: " + std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset));
    return std::nullopt;
  }
  // The nodes, and the string views taken from them below, point into document, which has to live
  // until the last layer is read.
  const pugi::xml_node map = document.document_element();
  if (std::string_view(map.name()) != "map") {
    builder.Refuse("no Tiled map: its document is " + Quoted(map.name()) + ", not map");
    return std::nullopt;
  }
  // A wrong size does not end the reading. Layers are still matched by name, so that Finish can
  // tell which are missing, but their cells are skipped.
  const bool fits = builder.CheckSize(XmlUnsigned(map, "width"), XmlUnsigned(map, "height"),
                                      XmlUnsigned(map, "tilewidth"), XmlUnsigned(map, "tileheight"),
                                      std::string_view(map.attribute("infinite").value()) == "1");
  builder.SetLevel(XmlLevelProperty(map));
  // Takes the first tileset alone. A tile from a later one is refused by MapWords if its number
  // lies past the first one's count.
  if (const pugi::xml_node tileset = map.child("tileset")) builder.SetTilesetXml(tileset);
  // Goes over the map's direct children; a group is handed on as a whole and the layers inside it
  // are not looked at. Elements of other names, such as properties, are passed over.
  for (const pugi::xml_node& layer : map.children()) {
    const std::string_view kind = layer.name();
    const std::string_view name = layer.attribute("name").value();
    if (kind == "layer") {
      const std::optional<std::size_t> index = builder.TileLayer(name);
      if (!index || !fits) continue;
      if (!builder.CheckLayerSize(name, XmlUnsigned(layer, "width"), XmlUnsigned(layer, "height"))) continue;
      // A missing offset reads as 0 and passes.
      if (!builder.CheckOffset(name, layer.attribute("offsetx").as_double(), layer.attribute("offsety").as_double()))
        continue;
      builder.SetCells(*index, XmlLayerCells(layer.child("data")));
    } else if (kind == "objectgroup") {
      builder.NonTileLayer(name, "an object layer");
    } else if (kind == "imagelayer") {
      builder.NonTileLayer(name, "an image layer");
    } else if (kind == "group") {
      builder.NonTileLayer(name, "a group layer");
    }
  }
  return builder.Finish();
}

// ---- JSON ----

std::optional<std::string> JsonLevelProperty(const TJson& map) {
  const TJson* properties = JsonMember(map, "properties");
  if (properties == nullptr || !properties->is_array()) return std::nullopt;
  // Gives the value back as text whatever its JSON type, so that SetLevel judges both forms by one
  // rule.
  for (const TJson& property : *properties) {
    if (JsonString(property, "name") != "level") continue;
    const TJson* value = JsonMember(property, "value");
    // The property is there, if without a value: empty text makes SetLevel refuse it, where
    // nullopt would have it reported as missing.
    if (value == nullptr) return std::string();
    if (value->is_string()) return value->get<std::string>();
    // The number 7 and the text "7" both arrive as 7. Other types go on as their JSON text, so 7.0
    // or true is refused by SetLevel with the value shown.
    if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
    return value->dump();
  }
  return std::nullopt;
}

// Tells the two shapes of the data apart by type: text has to be base64 and goes to Base64Cells,
// while an array holds the tile numbers themselves.
TResult<std::vector<std::uint32_t>> JsonLayerCells(const TJson& layer) {
  if (JsonMember(layer, "chunks") != nullptr) return Failure("chunks, as an infinite map has them");
  const TJson* data = JsonMember(layer, "data");
  if (data == nullptr) return Failure("no data");
  if (data->is_string()) {
    const std::optional<std::string> encoding = JsonString(layer, "encoding");
    // A missing encoding compares unequal as well, so text without one is refused here.
    if (encoding != "base64") return Failure("text data of the encoding " + Quoted(encoding.value_or("")) + ", not base64");
    return Base64Cells(data->get_ref<const std::string&>(), JsonString(layer, "compression").value_or(""),
                       kTiledMapCells);
  }
  if (!data->is_array()) return Failure("data that is neither numbers nor text");
  // An array knows its length, so a wrong count is refused before a single value is read.
  if (data->size() != kTiledMapCells) {
    return Failure(std::to_string(data->size()) + " cells, not the layer's " + std::to_string(kTiledMapCells));
  }
  std::vector<std::uint32_t> cells;
  cells.reserve(kTiledMapCells);
  for (const TJson& value : *data) {
    // The type test has to come first, because get throws on a value that is no number. The limit
    // keeps the cast below from cutting off high bits: 4294967296 would become 0, an empty cell.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFFFFFFu) {
      return Failure("a cell that is no tile number: " + Quoted(value.dump()));
    }
    cells.push_back(static_cast<std::uint32_t>(value.get<std::uint64_t>()));
  }
  return cells;
}

std::optional<TTiledMap> ParseJsonMap(const TJson& map, const std::string& path, TMapFindings& findings,
                                      const TMapFileLoader& load) {
  TMapBuilder builder(path, findings, load);
  if (JsonString(map, "type") != "map") {
    builder.Refuse("no Tiled map: its type is not map");
    return std::nullopt;
  }
  // Tiled's JSON has true or false here, where the XML has "1"; a missing member or one of another
  // type counts as false.
  const TJson* infinite = JsonMember(map, "infinite");
  const bool fits = builder.CheckSize(JsonUnsigned(map, "width"), JsonUnsigned(map, "height"),
                                      JsonUnsigned(map, "tilewidth"), JsonUnsigned(map, "tileheight"),
                                      infinite != nullptr && infinite->is_boolean() && infinite->get<bool>());
  builder.SetLevel(JsonLevelProperty(map));
  if (const TJson* tilesets = JsonMember(map, "tilesets"); tilesets != nullptr && tilesets->is_array() &&
                                                            !tilesets->empty()) {
    builder.SetTilesetJson(tilesets->front());
  }
  const TJson* layers = JsonMember(map, "layers");
  if (layers != nullptr && layers->is_array()) {
    // Takes the same steps as ParseXmlMap in the same order: name, size, offset, cells. TileLayer
    // must run even when fits is false, as it records that the name was found.
    for (const TJson& layer : *layers) {
      const std::string type = JsonString(layer, "type").value_or("");
      const std::string name = JsonString(layer, "name").value_or("");
      if (type == "tilelayer") {
        const std::optional<std::size_t> index = builder.TileLayer(name);
        if (!index || !fits) continue;
        if (!builder.CheckLayerSize(name, JsonUnsigned(layer, "width"), JsonUnsigned(layer, "height"))) continue;
        if (!builder.CheckOffset(name, JsonNumber(layer, "offsetx"), JsonNumber(layer, "offsety"))) continue;
        builder.SetCells(*index, JsonLayerCells(layer));
      } else if (type == "objectgroup") {
        builder.NonTileLayer(name, "an object layer");
      } else if (type == "imagelayer") {
        builder.NonTileLayer(name, "an image layer");
      } else {
        builder.NonTileLayer(name, "a group layer");
      }
    }
  }
  return builder.Finish();
}

// A document with maps but no layers counts as a world even without the type. ReadTiledMaps
// follows a world, while ParseTiledMap refuses one, so a world listed in a world is not followed
// and two that name each other cause no endless reading.
bool IsWorld(const TJson& document) {
  return JsonString(document, "type") == "world" ||
         (JsonMember(document, "maps") != nullptr && JsonMember(document, "layers") == nullptr);
}

}  // namespace

// Joins the texts and does no more: a ".." stays as it is, and nothing is looked up on disk. The
// separator is kept, so maps/a.tmx and t.png give maps/t.png. An absolute name, or a `from`
// without a directory, gives the name alone.
std::string PathBeside(const std::string& from, std::string_view name) {
#ifdef _WIN32
  const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
  // The colon counts as a cut as well, so C:a.tmx and t.png give C:t.png.
  const std::size_t cut = from.find_last_of("\\/:");
#else
  const bool absolute = !name.empty() && name[0] == '/';
  const std::size_t cut = from.find_last_of('/');
#endif
  if (absolute || cut == std::string::npos) return std::string(name);
  return from.substr(0, cut + 1) + std::string(name);
}

TResult<std::vector<std::uint8_t>> LoadMapFile(const std::string& path) {
  TFileReadStream stream(path);
  if (!stream.IsOpen()) return Failure(stream.OpenError());
  // Comes before the buffer is made, so an oversized file is refused without taking memory for it.
  if (stream.Size() > kMaxMapFileBytes) {
    return Failure("a file of " + std::to_string(stream.Size()) + " bytes, larger than any map of a level");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Size()));
  const std::size_t read = stream.Read(bytes);
  if (stream.Failed()) return Failure(stream.Error());
  // Size sets the buffer, but the count from Read decides what is kept; unread zero bytes at the
  // end would otherwise be parsed as content.
  bytes.resize(read);
  return bytes;
}

// A first character that fits does not yet make a map: JSON that does not parse, or that is a
// world, leaves the switch for the same refusal as an unknown file. Broken XML gets its own
// message, with the place, from ParseXmlMap.
std::optional<TTiledMap> ParseTiledMap(std::span<const std::uint8_t> bytes, const std::string& path,
                                       TMapFindings& findings, const TMapFileLoader& load) {
  switch (FormOf(bytes)) {
    case TFileForm::Xml: return ParseXmlMap(bytes, path, findings, load);
    case TFileForm::Json: {
      const TJson document = TJson::parse(bytes.begin(), bytes.end(), nullptr, false);
      if (document.is_object() && !IsWorld(document)) return ParseJsonMap(document, path, findings, load);
      break;
    }
    case TFileForm::Unknown: break;
  }
  findings.Refuse(Quoted(path) + ": no Tiled map (a .tmx, .tmj or .json of a level)");
  return std::nullopt;
}

// Maps that fail are left out while the others still come back, so the result can hold maps
// although something was refused. The caller has to go by the findings, not by whether the result
// is empty.
std::vector<TTiledMap> ReadTiledMaps(const std::string& path, TMapFindings& findings, const TMapFileLoader& load) {
  std::vector<TTiledMap> maps;
  const TResult<std::vector<std::uint8_t>> bytes = load(path);
  if (!bytes) {
    findings.Refuse("cannot read " + Quoted(path) + ": " + bytes.Cause());
    return maps;
  }
  // Of the two forms, JSON alone can be a world. Other JSON goes on to ParseTiledMap at the end,
  // which parses the bytes again and reports what is wrong with them.
  if (FormOf(*bytes) == TFileForm::Json) {
    const TJson document = TJson::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (document.is_object() && IsWorld(document)) {
      const TJson* list = JsonMember(document, "maps");
      if (list == nullptr || !list->is_array() || list->empty()) {
        findings.Refuse(Quoted(path) + ": a world that names no map");
        return maps;
      }
      if (JsonMember(document, "patterns") != nullptr) {
        findings.Note(Quoted(path) + ": the world's patterns are not followed; only the maps it names are read");
      }
      // A bad entry is reported and skipped, so the faults of later maps show up in the same run.
      for (const TJson& entry : *list) {
        const std::optional<std::string> name = JsonString(entry, "fileName");
        if (!name || name->empty()) {
          findings.Refuse(Quoted(path) + ": a map of the world without a fileName");
          continue;
        }
        // Relative to the world's file. The joined path then serves as the map's own, from which
        // its tileset is found in turn.
        const std::string mapPath = PathBeside(path, *name);
        const TResult<std::vector<std::uint8_t>> mapBytes = load(mapPath);
        if (!mapBytes) {
          findings.Refuse("cannot read " + Quoted(mapPath) + ": " + mapBytes.Cause());
          continue;
        }
        std::optional<TTiledMap> map = ParseTiledMap(*mapBytes, mapPath, findings, load);
        if (!map) continue;
        // Keeps the levels in maps distinct: the first map of a level stays and a later one is
        // refused, naming both. As a level is at most 255, the list holds 256 maps at most and a
        // plain search is enough.
        const auto same = std::find_if(maps.begin(), maps.end(), [&](const TTiledMap& m) { return m.Level == map->Level; });
        if (same != maps.end()) {
          findings.Refuse(Quoted(mapPath) + ": of level " + std::to_string(map->Level) + ", as " + Quoted(same->Path) +
                          " is: one map per level");
          continue;
        }
        maps.push_back(std::move(*map));
      }
      return maps;
    }
  }
  if (std::optional<TTiledMap> map = ParseTiledMap(*bytes, path, findings, load)) maps.push_back(std::move(*map));
  return maps;
}

}  // namespace zarquex
