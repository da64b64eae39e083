// Where a level's packed resources and palette lie in the ROM image, and
// reading them. The resource directory is an array of 12-byte records at
// kResourceDirectory; bytes 2-5 of a record hold the packed offset (from
// the directory's start) and bytes 6-9 the unpacked size, both big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "format/layout.h"
#include "platform/result.h"
#include "platform/stream.h"

namespace zarquex {

constexpr std::uint32_t kResourceDirectory = 0x20000;
constexpr std::uint32_t kDirectoryRecordSize = 12;
constexpr std::uint32_t kPaletteTable = 0x5FC00;
constexpr std::uint32_t kPaletteBytes = 128;        // 64 colour words

// Level 1 is index 0 and level 0 wraps to index 255.
constexpr std::uint8_t LevelIndex(std::uint8_t level) { return static_cast<std::uint8_t>(level - 1); }
// Record numbers are full width: 8-263 and 16-271.
constexpr std::uint32_t PatternRecord(std::uint8_t levelIndex) { return levelIndex + 8u; }
constexpr std::uint32_t LayoutRecord(std::uint8_t levelIndex) { return levelIndex + 16u; }
constexpr std::uint32_t PaletteOffset(std::uint8_t levelIndex) { return kPaletteTable + kPaletteBytes * levelIndex; }
constexpr std::uint32_t RecordOffset(std::uint32_t record) {
  return kResourceDirectory + kDirectoryRecordSize * record;
}

// The two fields of a directory record that locate a resource.
struct TDirectoryRecord {
  std::uint32_t PackedOffset = 0;  // from kResourceDirectory, 32-bit wrap
  std::uint32_t UnpackedSize = 0;
};
// Bytes missing at the ROM's end read as 0.
TDirectoryRecord ReadDirectoryRecord(TStream& rom, std::uint32_t record);
// Whether the ROM holds both fields of directory record `record` whole.
bool RecordPresent(const TStream& rom, std::uint32_t record);
// A level's raw palette; bytes missing at the ROM's end read as 0.
std::array<std::uint8_t, kPaletteBytes> ReadPaletteBytes(TStream& rom, std::uint8_t levelIndex);

// Unpacks directory record `record` into a new memory stream positioned at
// its end. Decodes at most `maxBytes` (a larger stated size is cut to it,
// and so is the result); otherwise the result holds everything the
// unpacker wrote, a last match running past the stated size included.
// Packed data past the ROM's end unpacks as from a dry source.
std::unique_ptr<TMemoryStream> UnpackResource(TStream& rom, std::uint32_t record,
                                              std::uint32_t maxBytes = 0xFFFFFFFFu);

struct TLevelData {
  std::vector<std::uint8_t> Layout;         // unpacked layout resource (at most kLayoutBytesUsed needed)
  std::vector<std::uint8_t> Patterns;       // unpacked pattern resource (at most kPatternBytesUsed needed)
  std::array<std::uint8_t, 128> Palette{};  // raw palette bytes, missing bytes 0
};

// Reads a level's two resources and its palette once. Fails with a
// one-line cause when the ROM ends before the end of a size or offset field
// of a directory record the level needs, or when the ROM stream has failed
// (a read of the file that went wrong).
TResult<TLevelData> LoadLevel(TStream& rom, std::uint8_t levelIndex);

}  // namespace zarquex
