/*
 * Makes the data bytes of the palette, transparency, gamma, pixel density and time chunks and
 * passes them to WriteFrame. PLTE, pHYs and tIME set their data size on each write and fill the
 * bytes from fields, so whatever the data held before is lost. tRNS fills a size chosen
 * beforehand, and gAMA keeps its value in the data itself and so needs no WriteChunk of its own.
 * Each CopyFrom ignores a source of another class.
 */
#include "pngwriter/ancillary.h"

#include <algorithm>
#include <string>

#include "platform/byteorder.h"
#include "pngwriter/header.h"
#include "pngwriter/picture.h"

namespace zarquex {

const TChunkClass TChunkPLTE::kClass{TChunkPLTE::kType, &TChunk::kClass, &CreateChunkOf<TChunkPLTE>};
const TChunkClass TChunktRNS::kClass{TChunktRNS::kType, &TChunk::kClass, &CreateChunkOf<TChunktRNS>};
const TChunkClass TChunkgAMA::kClass{TChunkgAMA::kType, &TChunk::kClass, &CreateChunkOf<TChunkgAMA>};
const TChunkClass TChunkpHYs::kClass{TChunkpHYs::kType, &TChunk::kClass, &CreateChunkOf<TChunkpHYs>};
const TChunkClass TChunktIME::kClass{TChunktIME::kType, &TChunk::kClass, &CreateChunkOf<TChunktIME>};

// ---- PLTE ----

void TChunkPLTE::CopyFrom(const TChunk& other) {
  if (const auto* source = ChunkCast<TChunkPLTE>(&other)) EntryCount = source->EntryCount;
}

bool TChunkPLTE::WriteChunk(TStream& destination) {
  const TChunkIHDR* header = OwnerHeader();
  // The count is stored, so a later change of the header's ColoursUsed has no effect until
  // EntryCount is set back to 0.
  if (EntryCount == 0 && header != nullptr) EntryCount = header->ColoursUsed;

  // Zero-filled, and the copy below is bounded by both sizes. With 2 palette colours and an
  // EntryCount of 4, entries 2 and 3 stay zero and are still written, making 12 data bytes.
  std::array<RgbValue, TColourPalette::kMaxEntries> colours{};
  if (header != nullptr && header->Palette() != nullptr) {
    const auto entries = header->Palette()->Entries();
    std::copy_n(entries.begin(), std::min<std::size_t>(entries.size(), colours.size()), colours.begin());
  }
  // Stands in for the picture's table when the chunk has no owner, leaving the colours unchanged.
  const std::array<std::uint8_t, 256> identity = IdentityTable();
  const auto& output = Owner() != nullptr ? Owner()->OutputTable : identity;

  // PNG allows no more; a larger count is a failed write, not a data block
  // of up to 6 GiB.
  if (EntryCount > TColourPalette::kMaxEntries) {
    destination.Fail("cannot write a PLTE chunk of " + std::to_string(EntryCount) + " entries (at most 256)");
    return false;
  }
  // A negative count passes the check above and becomes 0 here, before the unsigned conversion
  // could make it huge; the chunk is then written with empty data.
  const auto count = static_cast<std::uint32_t>(std::max(EntryCount, 0));
  SetDataSize(3 * count);
  std::uint8_t* data = Data().data();
  for (std::uint32_t i = 0; i < count; ++i) {
    const RgbValue colour = colours[i];
    data[3 * i] = output[RedOf(colour)];
    data[3 * i + 1] = output[GreenOf(colour)];
    data[3 * i + 2] = output[BlueOf(colour)];
  }
  return WriteFrame(destination);
}

// ---- tRNS ----

void TChunktRNS::CopyFrom(const TChunk& other) {
  const auto* source = ChunkCast<TChunktRNS>(&other);
  if (source == nullptr) return;
  TransparencyTable = source->TransparencyTable;
  // The base copy brings the data along, and with it the data size that WriteChunk takes as the
  // number of table bytes to write.
  TChunk::CopyFrom(other);
}

bool TChunktRNS::WriteChunk(TStream& destination) {
  if (DataSize() <= TransparencyTable.size()) {
    std::copy_n(TransparencyTable.begin(), DataSize(), Data().begin());
  }
  return WriteFrame(destination);
}

// ---- gAMA ----

std::uint32_t TChunkgAMA::CurrentGamma() const {
  return DataSize() == 4 ? ReadBE32(Data(), 0) : 1;
}

// Big-endian storage: 45455 (0xB18F) becomes 00 00 B1 8F. The size is corrected first because the
// store needs four bytes.
void TChunkgAMA::AssignGamma(std::uint32_t value) {
  if (DataSize() != 4) SetDataSize(4);
  StoreBE32(Data().data(), value);
}

void TChunkgAMA::CopyFrom(const TChunk& other) {
  // Copying by value leaves this chunk with four data bytes even if the source's data has another
  // length; the value is then 1.
  if (const auto* source = ChunkCast<TChunkgAMA>(&other)) AssignGamma(source->CurrentGamma());
}

// ---- pHYs ----

void TChunkpHYs::CopyFrom(const TChunk& other) {
  if (const auto* source = ChunkCast<TChunkpHYs>(&other)) {
    PixelsPerUnitX = source->PixelsPerUnitX;
    PixelsPerUnitY = source->PixelsPerUnitY;
    UnitSpecifier = source->UnitSpecifier;
  }
}

bool TChunkpHYs::WriteChunk(TStream& destination) {
  // Nine bytes: X at offset 0, Y at 4, the unit at 8.
  SetDataSize(9);
  std::uint8_t* data = Data().data();
  StoreBE32(data, PixelsPerUnitX);
  StoreBE32(data + 4, PixelsPerUnitY);
  data[8] = UnitSpecifier;
  return WriteFrame(destination);
}

// ---- tIME ----

void TChunktIME::CopyFrom(const TChunk& other) {
  if (const auto* source = ChunkCast<TChunktIME>(&other)) {
    Year = source->Year;
    Month = source->Month;
    Day = source->Day;
    Hour = source->Hour;
    Minute = source->Minute;
    Second = source->Second;
  }
}

bool TChunktIME::WriteChunk(TStream& destination) {
  SetDataSize(7);
  std::uint8_t* data = Data().data();
  // The year takes two bytes, high byte first (2024 gives 07 E8), so the month starts at offset 2.
  StoreBE16(data, Year);
  data[2] = Month;
  data[3] = Day;
  data[4] = Hour;
  data[5] = Minute;
  data[6] = Second;
  return WriteFrame(destination);
}

}  // namespace zarquex
