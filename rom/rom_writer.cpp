/*
 * Edits a ROM image held in a byte vector. A resource is unpacked through its directory record and
 * compared with the wanted bytes; if they differ, it is repacked over its old stream or at the
 * image's end, and the record is pointed at the result. Palettes and patterns are rewritten in
 * place, counting real differences. The checks that can fail come before the first write. Header
 * state must be read before any edit and the header updated after the last one, because the
 * checksum covers the edited bytes and the end address follows the size.
 */
#include "rom/rom_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/layout.h"
#include "platform/byteorder.h"
#include "platform/stream.h"
#include "rom/lzhpack.h"
#include "rom/resources.h"
#include "rom/uCompression.h"

namespace zarquex {

namespace {

constexpr std::uint32_t kRecordFieldsEnd = 10;       // bytes 2-9: offset and size
// A stated size comes straight from the image and drives an allocation, so a garbage record could
// ask for nearly 4 GiB without this cap.
constexpr std::uint32_t kMaxResourceBytes = 16u << 20;  // the console has 64 KiB of work memory
// Every record a level reads, and the ones before them.
constexpr std::uint32_t kRecordsChecked = LayoutRecord(255) + 1;
constexpr std::uint16_t kColourBits = 0x0EEE;

// Reads a span in place, for the unpacker; takes no writes.
class TSpanReadStream final : public TStream {
 public:
  explicit TSpanReadStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  void Seek(std::uint64_t position) override { position_ = position; }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return bytes_.size(); }
  std::size_t Read(void* buffer, std::size_t count) override {
    // Seek accepts any position, so this test must precede the subtraction below. The unpacker
    // takes the 0 as a dry source and goes on with zero bits.
    if (position_ >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(count, bytes_.size() - static_cast<std::size_t>(position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

bool RecordFieldsPresent(std::span<const std::uint8_t> rom, std::uint32_t record) {
  // The sum is made in 64 bits and leaves out the record's last two bytes, which are not used:
  // record 0 needs 0x2000A bytes.
  return rom.size() >= std::uint64_t{RecordOffset(record)} + kRecordFieldsEnd;
}

TResult<void> CheckRecord(std::span<const std::uint8_t> rom, std::uint32_t record) {
  if (RecordFieldsPresent(rom, record)) return {};
  // Record 8 starts at 0x20060: an image of 0x20060 bytes ends before it, one of 0x20061 bytes
  // inside it.
  return Failure((rom.size() <= RecordOffset(record) ? "ROM image ends before resource directory record "
                                                     : "ROM image ends inside resource directory record ") +
                 std::to_string(record));
}

TDirectoryRecord RecordAt(std::span<const std::uint8_t> rom, std::uint32_t record) {
  // Callers make sure with RecordFieldsPresent that both fields exist before coming here.
  return {ReadBE32(rom, RecordOffset(record) + 2), ReadBE32(rom, RecordOffset(record) + 6)};
}

std::uint32_t PackedStart(const TDirectoryRecord& entry) {
  // The wrap lets a record reach data ahead of the directory: offset 0xFFFE0000 gives address 0.
  return kResourceDirectory + entry.PackedOffset;  // wraps like the game's arithmetic
}

struct TOldResource {
  std::vector<std::uint8_t> Bytes;
  // Counts the zero bits of a dry source too, so it can reach past the image's end.
  std::uint64_t PackedBits = 0;
};

TResult<TOldResource> Unpack(std::span<const std::uint8_t> rom, std::uint32_t record) {
  if (TResult<void> present = CheckRecord(rom, record); !present) return Failure(present.Cause());
  const TDirectoryRecord entry = RecordAt(rom, record);
  if (entry.UnpackedSize > kMaxResourceBytes) {
    return Failure("resource directory record " + std::to_string(record) + " states " +
                   std::to_string(entry.UnpackedSize) + " unpacked bytes, more than any resource holds");
  }
  const std::uint32_t start = PackedStart(entry);
  // A start past the end must not go to subspan, whose offset may not exceed the size; an empty
  // span unpacks as a dry source.
  TSpanReadStream source(start < rom.size() ? rom.subspan(start) : std::span<const std::uint8_t>());
  TMemoryStream destination;
  // The last match can write up to 59 bytes past the stated size; the extra room avoids a
  // reallocation for them.
  destination.Reserve(std::size_t{entry.UnpackedSize} + 60);
  TOldResource old;
  old.PackedBits = LzhUnpack(source, destination, entry.UnpackedSize);
  old.Bytes = std::move(destination.Bytes());
  // Cuts off what the last match wrote too much, so that ReplaceResource compares just the stated
  // bytes.
  old.Bytes.resize(entry.UnpackedSize);
  return old;
}

// Whether a record other than `record` has its packed data start inside
// [start, end): that stream shares the bytes, so they must stay.
bool SharedWithAnother(std::span<const std::uint8_t> rom, std::uint32_t record, std::uint32_t start,
                       std::uint32_t end) {
  // Records lie in ascending order, so once one is cut off by the image's end, the later ones are
  // too.
  for (std::uint32_t other = 0; other < kRecordsChecked && RecordFieldsPresent(rom, other); ++other) {
    if (other == record) continue;
    const TDirectoryRecord entry = RecordAt(rom, other);
    const std::uint32_t at = PackedStart(entry);
    // A record of size 0 reads no packed data and claims no bytes. The end is exclusive: with 100
    // old bytes at 0x30000, a stream at 0x30063 blocks reuse, one at 0x30064 does not.
    if (entry.UnpackedSize != 0 && at >= start && at < end) return true;
  }
  return false;
}

}  // namespace

std::uint16_t RomChecksum(std::span<const std::uint8_t> rom) {
  std::uint32_t sum = 0;
  for (std::size_t i = kChecksumStart; i < rom.size(); i += 2) sum += ReadBE16(rom, i);
  // Dropping the high half gives the sum modulo 2^16: words 0xFFFF and 0x0002 add up to 0x10001
  // and return 1.
  return static_cast<std::uint16_t>(sum);
}

THeaderState ReadHeaderState(std::span<const std::uint8_t> rom) {
  THeaderState state;
  // A field the image is too short to hold stays false, so UpdateHeader will not write it.
  if (rom.size() >= kHeaderRomEnd + 4) state.EndAddressRight = ReadBE32(rom, kHeaderRomEnd) == rom.size() - 1;
  if (rom.size() >= kHeaderChecksum + 2) state.ChecksumRight = ReadBE16(rom, kHeaderChecksum) == RomChecksum(rom);
  return state;
}

void UpdateHeader(std::vector<std::uint8_t>& rom, THeaderState before) {
  if (before.EndAddressRight && rom.size() >= kHeaderRomEnd + 4) {
    StoreBE32(&rom[kHeaderRomEnd], static_cast<std::uint32_t>(rom.size() - 1));
  }
  // Both header fields lie below kChecksumStart, so storing them does not change the sum.
  if (before.ChecksumRight && rom.size() >= kHeaderChecksum + 2) StoreBE16(&rom[kHeaderChecksum], RomChecksum(rom));
}

TResult<std::vector<std::uint8_t>> ReadResource(std::span<const std::uint8_t> rom, std::uint32_t record) {
  TResult<TOldResource> old = Unpack(rom, record);
  if (!old) return Failure(old.Cause());
  return std::move(old->Bytes);
}

TResult<TResourceUpdate> ReplaceResource(std::vector<std::uint8_t>& rom, std::uint32_t record,
                                         std::span<const std::uint8_t> unpacked) {
  TResult<TOldResource> old = Unpack(rom, record);
  if (!old) return Failure(old.Cause());
  const TDirectoryRecord entry = RecordAt(rom, record);
  const std::uint32_t start = PackedStart(entry);
  TResourceUpdate update;
  update.Address = start;
  // Rounds up to whole bytes: 8001 bits take 1001 bytes.
  const std::uint64_t oldBytes = (old->PackedBits + 7) / 8;
  // Clipped to the image, so that an in-place write cannot run past its end. With the start
  // outside the image the room is 0.
  update.OldPackedBytes =
      start < rom.size() ? static_cast<std::uint32_t>(std::min<std::uint64_t>(oldBytes, rom.size() - start)) : 0;
  // Compared before packing, since LzhPack may encode the same bytes differently from the stream
  // already there.
  if (std::ranges::equal(old->Bytes, unpacked)) {
    update.NewPackedBytes = update.OldPackedBytes;
    return update;
  }
  if (unpacked.size() > kMaxResourceBytes) {
    return Failure(std::to_string(unpacked.size()) + " bytes to pack into resource directory record " +
                   std::to_string(record) + ", more than any resource holds");
  }

  const std::vector<std::uint8_t> packed = LzhPack(unpacked);
  update.Changed = true;
  update.NewPackedBytes = static_cast<std::uint32_t>(packed.size());
  const bool fits = packed.size() <= update.OldPackedBytes &&
                    !SharedWithAnother(rom, record, start, start + update.OldPackedBytes);
  if (!fits) {
    // With a size of 0x100001 and 5 packed bytes, the data goes to 0x100002 and the image ends at
    // 0x100008, with one zero byte before the data and one after.
    const std::uint64_t address = (std::uint64_t{rom.size()} + 1) & ~std::uint64_t{1};
    const std::uint64_t end = (address + packed.size() + 1) & ~std::uint64_t{1};
    if (end > kMaxRomBytes) {
      return Failure("resource directory record " + std::to_string(record) + " does not fit: the ROM image would grow to " +
                     std::to_string(end) + " bytes, past the " + std::to_string(kMaxRomBytes) +
                     " bytes (4 MiB) the console reaches without a mapper");
    }
    rom.resize(static_cast<std::size_t>(end), 0);
    update.Moved = true;
    update.Address = static_cast<std::uint32_t>(address);
  }
  std::copy(packed.begin(), packed.end(), rom.begin() + update.Address);
  // Taken only after the resize, which may reallocate the vector and leave an earlier pointer
  // dangling.
  std::uint8_t* fields = &rom[RecordOffset(record)];
  // Undoes PackedStart: address 0x100002 is stored as 0xE0002. An address below the directory
  // wraps here and wraps back when read.
  StoreBE32(fields + 2, update.Address - kResourceDirectory);
  StoreBE32(fields + 6, static_cast<std::uint32_t>(unpacked.size()));
  return update;
}

TResult<std::size_t> WritePalette(std::vector<std::uint8_t>& rom, std::uint8_t levelIndex,
                                  std::span<const std::uint16_t, 64> colours) {
  const std::uint32_t at = PaletteOffset(levelIndex);
  // The whole palette must be there before a word is stored; index 0 needs an image of at least
  // 0x5FC80 bytes.
  if (rom.size() < std::uint64_t{at} + kPaletteBytes) {
    char where[16];
    std::snprintf(where, sizeof where, "0x%X", at);
    return Failure(std::string("ROM image ends before the end of the palette at ") + where);
  }
  std::size_t changed = 0;
  for (std::size_t k = 0; k < colours.size(); ++k) {
    const std::uint16_t old = ReadBE16(rom, at + 2 * k);
    // Old word 0x1246 and colour 0x0ACF give 0x1ACE. Comparing after the merge means a colour that
    // differs only in ignored bits does not count as a change.
    const auto word = static_cast<std::uint16_t>((old & ~kColourBits) | (colours[k] & kColourBits));
    if (word == old) continue;
    StoreBE16(&rom[at + 2 * k], word);
    ++changed;
  }
  return changed;
}

TResult<std::size_t> UpdatePatterns(std::vector<std::uint8_t>& resource, std::span<const std::uint8_t> patterns) {
  if (patterns.size() % kPatternBytes != 0) {
    return Failure(std::to_string(patterns.size()) + " bytes of patterns are not whole patterns of " +
                   std::to_string(kPatternBytes) + " bytes");
  }
  const std::size_t given = patterns.size() / kPatternBytes;
  // Rounds down: 70 bytes hold two patterns, and the last 6 bytes are never touched.
  const std::size_t held = resource.size() / kPatternBytes;
  if (given > held) {
    return Failure(std::to_string(given) + " patterns given, the pattern resource holds " + std::to_string(held));
  }
  std::size_t changed = 0;
  for (std::size_t p = 0; p < given; ++p) {
    const auto now = patterns.subspan(p * kPatternBytes, kPatternBytes);
    const auto at = resource.begin() + static_cast<std::ptrdiff_t>(p * kPatternBytes);
    if (std::equal(now.begin(), now.end(), at)) continue;
    std::copy(now.begin(), now.end(), at);
    ++changed;
  }
  return changed;
}

}  // namespace zarquex
