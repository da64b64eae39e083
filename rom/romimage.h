// Opening the ROM image in whichever form the user dumped it. The tool
// addresses the plain image by byte offset; two other forms are common and
// are turned into the plain image in memory before anything reads them:
//
// - interleaved (.smd): a 512-byte header, then 16 KiB blocks, each stored
//   as the block's 8 KiB of odd-address bytes followed by its 8 KiB of
//   even-address bytes;
// - byte-swapped: the two bytes of every 16-bit word exchanged.
//
// Recognition asks for evidence that a plain image would not show, built on
// the cartridge header's "SEGA" at 0x100; anything less conclusive is read
// as it is, so a plain image is never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/stream.h"

namespace zarquex {

constexpr std::size_t kInterleavedHeaderBytes = 512;
constexpr std::size_t kInterleavedBlockBytes = 16384;
constexpr std::size_t kInterleavedHalfBytes = kInterleavedBlockBytes / 2;
constexpr std::uint32_t kCartridgeHeaderText = 0x100;  // "SEGA" on every cartridge
// Enough of a file's start to recognise its form.
constexpr std::size_t kRomProbeBytes = kInterleavedHeaderBytes + kInterleavedBlockBytes;
// Real cartridges hold a few MiB; anything larger is read as it is rather
// than copied into memory.
constexpr std::uint64_t kMaxConvertedRomBytes = 64ull << 20;

// `head` is the start of a file of `fileSize` bytes: at least
// kRomProbeBytes of it, or all of a shorter file.
bool LooksInterleaved(std::span<const std::uint8_t> head, std::uint64_t fileSize);
bool LooksByteSwapped(std::span<const std::uint8_t> head, std::uint64_t fileSize);
// The same for a whole file in memory.
inline bool LooksInterleaved(std::span<const std::uint8_t> file) { return LooksInterleaved(file, file.size()); }
inline bool LooksByteSwapped(std::span<const std::uint8_t> file) { return LooksByteSwapped(file, file.size()); }

// The plain image of an interleaved file: the header dropped, every whole
// block restored (bytes after the last whole block are dropped too).
std::vector<std::uint8_t> Deinterleave(std::span<const std::uint8_t> file);
// Exchanges the bytes of every whole 16-bit word in place; an odd last byte stays.
void ByteSwapWords(std::span<std::uint8_t> bytes);

// A ROM image opened for reading, as its plain image.
struct TRomImage {
  std::unique_ptr<TStream> Stream;
  // What was done to a dump that was not plain ("reading 'x.smd' as an
  // interleaved dump"); empty for a plain image.
  std::string Note;
};

// Opens the ROM image at `path` for reading. A plain image comes back as
// the buffered file stream itself, read in place; an interleaved or
// byte-swapped one as a memory stream holding its plain image, with a
// Note. Fails with the cause when the file cannot be opened. A failed read
// while recognising or converting gives back the file stream as it is,
// failed, so that the caller's read check reports it.
TResult<TRomImage> OpenRomImage(const std::string& path);

}  // namespace zarquex
