// Writing edited level data back into a ROM image: resources repacked and
// placed, palettes and patterns rewritten, the cartridge header's end
// address and checksum kept true. Everything works on the plain image in
// memory (OpenRomImage's form) and does no I/O; saving it is the caller's.
//
// An import goes: ReadHeaderState of the ROM as it came; the changes
// (RebuildPlane and UpdatePatterns on resources from ReadResource, then
// ReplaceResource, and WritePalette); UpdateHeader with the state read at
// the start. Unchanged input at every step leaves every byte as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/result.h"

namespace zarquex {

constexpr std::uint32_t kHeaderChecksum = 0x18E;  // 16-bit, big-endian
constexpr std::uint32_t kHeaderRomEnd = 0x1A4;    // 32-bit, big-endian: the last byte's address
constexpr std::uint32_t kChecksumStart = 0x200;
// The console's address space without a mapper.
constexpr std::uint64_t kMaxRomBytes = std::uint64_t{4} << 20;

// The sum of the big-endian 16-bit words from kChecksumStart to the end,
// modulo 2^16; an odd last byte counts as a word's high byte.
std::uint16_t RomChecksum(std::span<const std::uint8_t> rom);

// Whether the header's end address and checksum were right: read before the
// first change, so that UpdateHeader keeps a wrong one wrong.
struct THeaderState {
  bool EndAddressRight = false;  // the field holds the ROM's size - 1
  bool ChecksumRight = false;    // the field holds RomChecksum
};
THeaderState ReadHeaderState(std::span<const std::uint8_t> rom);
// Sets each of the two fields to the ROM's present end and checksum if it
// was right in `before`; one that was wrong keeps its bytes.
void UpdateHeader(std::vector<std::uint8_t>& rom, THeaderState before);

// The unpacked bytes of directory record `record`: exactly the size the
// record states (the bytes a last match writes past it are dropped).
// Fails when the ROM ends inside the record's offset and size fields, or
// when the stated size is beyond any resource's (16 MiB).
TResult<std::vector<std::uint8_t>> ReadResource(std::span<const std::uint8_t> rom, std::uint32_t record);

// What ReplaceResource did, for the summary of an import.
struct TResourceUpdate {
  bool Changed = false;              // false: nothing was written
  bool Moved = false;                // the data went to the end of the ROM
  std::uint32_t OldPackedBytes = 0;  // the bytes the old stream used (as far as the ROM holds them)
  std::uint32_t NewPackedBytes = 0;
  std::uint32_t Address = 0;         // ROM offset of the resource's packed data afterwards
};

// Makes directory record `record` unpack to `unpacked`:
//
// - If the resource already unpacks to exactly these bytes, nothing is
//   written and the outcome says Changed false.
// - Otherwise `unpacked` is packed with LzhPack. The stream goes where the
//   old one lay if it is no longer than the bytes the old stream used and
//   no other record of 0-271 (those of every level and the ones before
//   them) starts inside those bytes; the old bytes past it stay. Otherwise
//   it goes at the end of the ROM, at an even address (a zero byte
//   before it if the ROM's size is odd), and the ROM is filled up to a
//   whole number of 16-bit words with a zero byte.
// - The record's packed offset and unpacked size change as needed; its
//   bytes 0-1 and 10-11 never do.
//
// Fails, leaving `rom` as it was, when the ROM ends inside the record's
// fields, when the old resource cannot be read (see ReadResource), or when
// the ROM would grow past kMaxRomBytes.
TResult<TResourceUpdate> ReplaceResource(std::vector<std::uint8_t>& rom, std::uint32_t record,
                                         std::span<const std::uint8_t> unpacked);

// Rewrites the level's 64 palette words at 0x5FC00 + 128 * levelIndex with
// the colours of `colours` (bits 1-3, 5-7 and 9-11 of each, the bits the
// pictures draw); bits 0, 4, 8 and 12-15 of every word stay as the ROM had
// them. Returns how many words changed. Fails, leaving `rom` as it was,
// when the ROM ends before the palette's end.
TResult<std::size_t> WritePalette(std::vector<std::uint8_t>& rom, std::uint8_t levelIndex,
                                  std::span<const std::uint16_t, 64> colours);

// Writes patterns 0 to n - 1 of `patterns` (32 bytes each) over those of
// the unpacked pattern resource `resource`, only the ones that differ.
// The resource keeps its size, and bytes past its patterns stay. Returns
// how many patterns changed. Fails, leaving `resource` as it was, when
// `patterns` is not whole patterns or holds more patterns than the
// resource does.
TResult<std::size_t> UpdatePatterns(std::vector<std::uint8_t>& resource, std::span<const std::uint8_t> patterns);

}  // namespace zarquex
