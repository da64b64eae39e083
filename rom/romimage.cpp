/*
 * Opens a ROM dump and recognises its form from the first 16,896 bytes. An interleaved or
 * byte-swapped file is then read whole, converted in memory and returned as a memory stream; in
 * other cases the open file stream itself is returned. ReadFromStart rewinds after reading, so
 * probing does not leave that stream partway through the file.
 */
#include "rom/romimage.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/quoted.h"

namespace zarquex {

namespace {

constexpr std::uint8_t kInterleavedMark1 = 0xAA;  // header byte 8
constexpr std::uint8_t kInterleavedMark2 = 0xBB;  // header byte 9

// The array reference takes four letters and their terminator; only the letters are compared.
bool HasTextAt(std::span<const std::uint8_t> bytes, std::size_t offset, const char (&text)[5]) {
  if (bytes.size() < offset + 4) return false;
  return std::equal(text, text + 4, bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Where plain-image byte `offset` of block `block` sits in an interleaved file.
std::size_t InterleavedPosition(std::size_t block, std::size_t offset) {
  // Odd addresses come from the block's first half. In block 0, offset 0x100 sits at 512 + 8192 +
  // 128 = 8832 and offset 0x101 at 512 + 128 = 640.
  const std::size_t half = offset % 2 == 1 ? 0 : kInterleavedHalfBytes;
  return kInterleavedHeaderBytes + block * kInterleavedBlockBytes + half + offset / 2;
}

// Reads up to `count` bytes from position 0; fewer only at the file's end.
std::vector<std::uint8_t> ReadFromStart(TFileReadStream& file, std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  file.Seek(0);
  // Cut to what was really read, so a short file yields a short head that the size tests can
  // reject.
  bytes.resize(file.Read(bytes));
  file.Seek(0);
  return bytes;
}

}  // namespace

bool LooksInterleaved(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // The minimum size is tested first because the unsigned subtraction would wrap for a file under
  // 512 bytes. Sizes that pass are 16,896, 33,280 and so on.
  if (fileSize < kRomProbeBytes || (fileSize - kInterleavedHeaderBytes) % kInterleavedBlockBytes != 0) return false;
  if (head.size() < kRomProbeBytes) return false;
  if (head[8] != kInterleavedMark1 || head[9] != kInterleavedMark2) return false;
  if (HasTextAt(head, kCartridgeHeaderText, "SEGA")) return false;  // already plain where it matters
  for (std::size_t k = 0; k < 4; ++k) {
    // The letters are looked up at 8832, 640, 8833 and 641, in both halves of the first block,
    // which is why the probe spans a full block.
    if (head[InterleavedPosition(0, kCartridgeHeaderText + k)] != static_cast<std::uint8_t>("SEGA"[k])) return false;
  }
  return true;
}

bool LooksByteSwapped(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
  // A word-swapped dump is made of whole words.
  return fileSize % 2 == 0 && fileSize >= kCartridgeHeaderText + 4 && HasTextAt(head, kCartridgeHeaderText, "ESAG");
}

std::vector<std::uint8_t> Deinterleave(std::span<const std::uint8_t> file) {
  // Keeps the subtraction below from wrapping; a header with no whole block also gives an empty
  // image.
  if (file.size() < kInterleavedHeaderBytes) return {};
  const std::size_t blocks = (file.size() - kInterleavedHeaderBytes) / kInterleavedBlockBytes;
  std::vector<std::uint8_t> image(blocks * kInterleavedBlockBytes);
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* odd = file.data() + kInterleavedHeaderBytes + b * kInterleavedBlockBytes;
    const std::uint8_t* even = odd + kInterleavedHalfBytes;
    std::uint8_t* out = image.data() + b * kInterleavedBlockBytes;
    for (std::size_t i = 0; i < kInterleavedHalfBytes; ++i) {
      // The reverse of InterleavedPosition: each pair takes its even-address byte from the second
      // half and its odd one from the first.
      out[2 * i] = even[i];
      out[2 * i + 1] = odd[i];
    }
  }
  return image;
}

void ByteSwapWords(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

TResult<TRomImage> OpenRomImage(const std::string& path) {
  auto file = std::make_unique<TFileReadStream>(path);
  if (!file->IsOpen()) return Failure(file->OpenError());
  const std::uint64_t size = file->Size();
  if (size > kMaxConvertedRomBytes) return TRomImage{std::move(file), {}};

  const std::vector<std::uint8_t> head = ReadFromStart(*file, kRomProbeBytes);
  if (file->Failed()) return TRomImage{std::move(file), {}};
  const bool interleaved = LooksInterleaved(head, size);
  if (!interleaved && !LooksByteSwapped(head, size)) return TRomImage{std::move(file), {}};

  std::vector<std::uint8_t> bytes = ReadFromStart(*file, static_cast<std::size_t>(size));
  // Converting a partial read would give a truncated image, so the file stream is returned
  // unconverted instead.
  if (file->Failed() || bytes.size() != size) return TRomImage{std::move(file), {}};
  std::string note;
  // Interleaving takes precedence, so a file that passed both tests would be deinterleaved and not
  // swapped as well.
  if (interleaved) {
    bytes = Deinterleave(bytes);
    note = "reading " + Quoted(path) + " as an interleaved dump";
  } else {
    ByteSwapWords(bytes);
    note = "reading " + Quoted(path) + " as a byte-swapped dump";
  }
  return TRomImage{std::make_unique<TMemoryStream>(std::move(bytes)), std::move(note)};
}

}  // namespace zarquex
