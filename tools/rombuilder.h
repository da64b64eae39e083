// Synthetic ROM images in the game's layout, for tests and the demo ROM:
// the resource directory of 12-byte records at 0x20000, the palette table
// at 0x5FC00 (128 bytes per level index) and packed data from 0x68000 on.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zarquex {

class TRomBuilder {
 public:
  // Where AddData starts, as an image offset: just past the palette table.
  static constexpr std::uint32_t kDataStart = 0x68000;

  // Packs `unpacked` with LzhPack and points directory record `record` at it with its true size.
  void SetResource(std::uint32_t record, std::span<const std::uint8_t> unpacked);
  // Writes a directory record with any packed offset and stated size (for damaged ROMs).
  void SetRecord(std::uint32_t record, std::uint32_t packedOffset, std::uint32_t unpackedSize);
  // Bytes 0-1 and 10-11 of a record, which the tool does not read.
  void SetRecordFiller(std::uint32_t record, std::uint16_t head, std::uint16_t tail);
  // Appends raw bytes to the data area; returns their packed offset (relative to 0x20000).
  std::uint32_t AddData(std::span<const std::uint8_t> bytes);
  void SetPalette(std::uint8_t levelIndex, std::span<const std::uint16_t, 64> colourWords);  // stored big-endian
  // Everything one level needs, for the level number as typed on the command line (0-255).
  void SetLevel(std::uint8_t level, std::span<const std::uint8_t> layout, std::span<const std::uint8_t> patterns,
                std::span<const std::uint16_t, 64> colourWords);
  void SetCartridgeHeader(bool present);  // default true: "SEGA" at 0x100 as real cartridges carry
  // Default false: with it, Build() also writes the ROM's end address at
  // 0x1A4 and its checksum at 0x18E, both right, as real cartridges carry.
  void SetHeaderSums(bool present);
  // The image: every record, palette and data byte not set is 0. The same
  // calls always give the same bytes.
  std::vector<std::uint8_t> Build() const;

 private:
  struct TRecord {
    std::uint16_t Head = 0;
    std::uint32_t PackedOffset = 0;
    std::uint32_t UnpackedSize = 0;
    std::uint16_t Tail = 0;
  };
  TRecord& Record(std::uint32_t record);

  std::map<std::uint32_t, TRecord> records_;
  std::map<std::uint8_t, std::vector<std::uint8_t>> palettes_;
  std::vector<std::uint8_t> data_;
  bool cartridgeHeader_ = true;
  bool headerSums_ = false;
};

// Writes `bytes` as the whole contents of the file at `path`; false on any failure.
bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace zarquex
