/*
 * Collects directory records, palettes and packed data in any order and lays them out as one image
 * when Build is called. SetLevel goes through SetResource, which packs the bytes, appends them
 * with AddData and stores the returned offset in a record. Offsets are fixed at the moment of
 * appending, so data_ may only grow at its end; setting a record again redirects it but leaves the
 * earlier bytes in the image.
 */
#include "tools/rombuilder.h"

#include <algorithm>
#include <stdexcept>

#include "platform/byteorder.h"
#include "platform/stream.h"
#include "rom/resources.h"
#include "rom/rom_writer.h"
#include "rom/lzhpack.h"

namespace zarquex {

namespace {

constexpr std::uint32_t kCartridgeHeaderOffset = 0x100;
constexpr std::uint32_t kPaletteTableEnd = kPaletteTable + 256 * kPaletteBytes;
// Records must stay below the palette table.
constexpr std::uint32_t kRecordLimit = (kPaletteTable - kResourceDirectory) / kDirectoryRecordSize;

// The table ends at 0x5FC00 + 256 * 128 = 0x67C00, so even the palette of index 255 stays clear of
// the data area.
static_assert(kPaletteTableEnd <= TRomBuilder::kDataStart);

}  // namespace

// Creates a zeroed record on first use, so SetRecord and SetRecordFiller can come in either order,
// each leaving the other's fields alone.
TRomBuilder::TRecord& TRomBuilder::Record(std::uint32_t record) {
  if (record >= kRecordLimit) throw std::out_of_range("directory record would overlap the palette table");
  return records_[record];
}

void TRomBuilder::SetResource(std::uint32_t record, std::span<const std::uint8_t> unpacked) {
  const std::vector<std::uint8_t> packed = LzhPack(unpacked);
  SetRecord(record, AddData(packed), static_cast<std::uint32_t>(unpacked.size()));
}

void TRomBuilder::SetRecord(std::uint32_t record, std::uint32_t packedOffset, std::uint32_t unpackedSize) {
  TRecord& r = Record(record);
  r.PackedOffset = packedOffset;
  r.UnpackedSize = unpackedSize;
}

void TRomBuilder::SetRecordFiller(std::uint32_t record, std::uint16_t head, std::uint16_t tail) {
  TRecord& r = Record(record);
  r.Head = head;
  r.Tail = tail;
}

std::uint32_t TRomBuilder::AddData(std::span<const std::uint8_t> bytes) {
  // Taken before the insert, so it names the first new byte: 0x68000 - 0x20000 = 0x48000 on an
  // empty builder, 0x4800A once 10 bytes are in.
  const auto offset = static_cast<std::uint32_t>(kDataStart - kResourceDirectory + data_.size());
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return offset;
}

void TRomBuilder::SetPalette(std::uint8_t levelIndex, std::span<const std::uint16_t, 64> colourWords) {
  std::vector<std::uint8_t> bytes(kPaletteBytes);
  for (std::size_t k = 0; k < colourWords.size(); ++k) StoreBE16(&bytes[2 * k], colourWords[k]);
  palettes_[levelIndex] = std::move(bytes);
}

void TRomBuilder::SetLevel(std::uint8_t level, std::span<const std::uint8_t> layout,
                           std::span<const std::uint8_t> patterns, std::span<const std::uint16_t, 64> colourWords) {
  const std::uint8_t index = LevelIndex(level);
  SetResource(LayoutRecord(index), layout);
  SetResource(PatternRecord(index), patterns);
  SetPalette(index, colourWords);
}

void TRomBuilder::SetCartridgeHeader(bool present) { cartridgeHeader_ = present; }

void TRomBuilder::SetHeaderSums(bool present) { headerSums_ = present; }

std::vector<std::uint8_t> TRomBuilder::Build() const {
  // At least kDataStart long even without data, so the record and palette writes below stay inside
  // the image.
  std::vector<std::uint8_t> image(kDataStart + data_.size(), 0);
  if (cartridgeHeader_) {
    constexpr char kSega[] = "SEGA";
    // Copies four characters, leaving out the string's terminating zero.
    std::copy(kSega, kSega + 4, image.begin() + kCartridgeHeaderOffset);
  }
  for (const auto& [number, r] : records_) {
    std::uint8_t* p = &image[RecordOffset(number)];
    StoreBE16(p, r.Head);
    StoreBE32(p + 2, r.PackedOffset);
    StoreBE32(p + 6, r.UnpackedSize);
    StoreBE16(p + 10, r.Tail);
  }
  for (const auto& [index, bytes] : palettes_) {
    std::copy(bytes.begin(), bytes.end(), image.begin() + PaletteOffset(index));
  }
  std::copy(data_.begin(), data_.end(), image.begin() + kDataStart);
  // Comes last because the checksum is computed from the image's contents. The end address is that
  // of the last byte, 0x67FFF when no data was added.
  if (headerSums_) {
    StoreBE32(&image[kHeaderRomEnd], static_cast<std::uint32_t>(image.size() - 1));
    StoreBE16(&image[kHeaderChecksum], RomChecksum(image));
  }
  return image;
}

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  TFileWriteStream file(path);
  if (!file.IsOpen()) return false;
  const bool written = file.Write(bytes) == bytes.size();
  // Close stands first so that it runs even after a short write.
  return file.Close() && written;
}

}  // namespace zarquex
