/*
 * Finds resources through the ROM's directory, unpacks them into memory and gathers the three
 * parts of a level. A directory record supplies an offset and an unpacked size, which
 * UnpackResource limits to what the caller asks for. Places past the end of the image read as zero
 * instead of failing, so LoadLevel checks both of its records first and asks the stream about read
 * errors last.
 */
#include "rom/resources.h"

#include <algorithm>
#include <span>
#include <string>

#include "platform/byteorder.h"
#include "rom/lzhtree.h"
#include "rom/uCompression.h"

namespace zarquex {

namespace {

// Bytes 2-9 of a record are the ones read; its last two carry nothing we use.
constexpr std::uint32_t kRecordFieldsEnd = 10;

// Reads bytes at `position`, zero where the ROM has none. Never seeks past
// the end: a memory stream would grow there.
void ReadAt(TStream& rom, std::uint64_t position, std::span<std::uint8_t> bytes) {
  // Cleared first so that the early return below still hands back defined bytes.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  if (position >= rom.Size()) return;
  rom.Seek(position);
  rom.Read(bytes);
}

std::vector<std::uint8_t> TakeBytes(std::unique_ptr<TMemoryStream> stream) {
  return std::move(stream->Bytes());
}

// An image ending exactly at the record's start gets the "before" message, one holding 1 to 9 of
// its bytes gets "inside", and 10 bytes are enough to pass.
TResult<void> CheckRecordPresent(TStream& rom, std::uint32_t record) {
  const std::uint64_t start = RecordOffset(record);
  if (RecordPresent(rom, record)) return {};
  return Failure((rom.Size() <= start ? "ROM image ends before resource directory record "
                                      : "ROM image ends inside resource directory record ") +
                 std::to_string(record));
}

}  // namespace

bool RecordPresent(const TStream& rom, std::uint32_t record) {
  return rom.Size() >= std::uint64_t{RecordOffset(record)} + kRecordFieldsEnd;
}

std::array<std::uint8_t, kPaletteBytes> ReadPaletteBytes(TStream& rom, std::uint8_t levelIndex) {
  std::array<std::uint8_t, kPaletteBytes> bytes{};
  ReadAt(rom, PaletteOffset(levelIndex), bytes);
  return bytes;
}

TDirectoryRecord ReadDirectoryRecord(TStream& rom, std::uint32_t record) {
  std::array<std::uint8_t, kDirectoryRecordSize> bytes{};
  ReadAt(rom, RecordOffset(record), bytes);
  // A record wholly past the end gives zero for both fields, which UnpackResource turns into an
  // empty stream.
  return {ReadBE32(bytes, 2), ReadBE32(bytes, 6)};
}

std::unique_ptr<TMemoryStream> UnpackResource(TStream& rom, std::uint32_t record, std::uint32_t maxBytes) {
  const TDirectoryRecord entry = ReadDirectoryRecord(rom, record);
  const std::uint32_t size = std::min(entry.UnpackedSize, maxBytes);
  auto result = std::make_unique<TMemoryStream>();
  if (size == 0) return result;

  constexpr std::uint32_t kMostReserved = 16u << 20;  // a large size may still be damaged
  // The extra room is for a last match that ends past `size`: with one byte left, a match of 60
  // would run 59 over. The cap limits the reservation only, not the output.
  result->Reserve(std::min(size, kMostReserved) + lzh::kMaxMatch);
  const std::uint32_t packedStart = kResourceDirectory + entry.PackedOffset;  // wraps like the game's arithmetic
  if (packedStart < rom.Size()) {
    rom.Seek(packedStart);
    LzhUnpack(rom, *result, size);
  } else {
    // The size still comes from the record, so the result is what a stream of zero bits decodes
    // to, not an empty one.
    TMemoryStream nothing;  // past the end every bit reads as 0
    LzhUnpack(nothing, *result, size);
  }
  // The cut is at maxBytes, not at `size`: when the record asks for less than the limit, bytes a
  // last match adds beyond `size` stay.
  if (result->Size() > maxBytes) {
    result->Bytes().resize(maxBytes);
    result->Seek(maxBytes);
  }
  return result;
}

TResult<TLevelData> LoadLevel(TStream& rom, std::uint8_t levelIndex) {
  const std::uint32_t patternRecord = PatternRecord(levelIndex);
  const std::uint32_t layoutRecord = LayoutRecord(levelIndex);
  for (const std::uint32_t record : {patternRecord, layoutRecord}) {
    if (TResult<void> present = CheckRecordPresent(rom, record); !present) return present.Failure();
  }
  TLevelData level;
  level.Layout = TakeBytes(UnpackResource(rom, layoutRecord, kLayoutBytesUsed));
  level.Patterns = TakeBytes(UnpackResource(rom, patternRecord, kPatternBytesUsed));
  level.Palette = ReadPaletteBytes(rom, levelIndex);

  // One check after all the reads covers both resources and the palette.
  if (rom.Failed()) return Failure("read error");
  return level;
}

}  // namespace zarquex
