/*
 * Implements the behaviour chunk classes share: identity, copying, reading, and writing in a PNG
 * frame. A chunk reaches its neighbours only through its owner's chunk list, so the lookups give
 * -1 or null without an owner. Writing ends in WriteChunkFrame, which works on plain spans and
 * needs no chunk object.
 */
#include "pngwriter/chunk.h"

#include <algorithm>

#include "platform/byteorder.h"
#include "pngwriter/crc.h"
#include "pngwriter/header.h"
#include "pngwriter/picture.h"

namespace zarquex {

const TChunkClass TChunk::kClass{TChunk::kType, nullptr, &CreateChunkOf<TChunk>};
const TChunkClass TChunkIEND::kClass{TChunkIEND::kType, &TChunk::kClass, &CreateChunkOf<TChunkIEND>};

TChunk::TChunk(const TChunkClass& chunkClass, TPNGPicture* owner) : class_(&chunkClass), owner_(owner) {
  // Type names from kType have length 4, except TChunk's empty one, which leaves the zeros in
  // place.
  if (chunkClass.TypeName.size() == name_.size()) {
    std::copy(chunkClass.TypeName.begin(), chunkClass.TypeName.end(), name_.begin());
  }
}

std::int32_t TChunk::IndexInList() const {
  return owner_ != nullptr ? owner_->Chunks.IndexOf(this) : -1;
}

TChunkIHDR* TChunk::OwnerHeader() const {
  // An empty list yields null from ItemAt, which ChunkCast passes on.
  return owner_ != nullptr ? ChunkCast<TChunkIHDR>(owner_->Chunks.ItemAt(0)) : nullptr;
}

void TChunk::CopyFrom(const TChunk& other) {
  if (&other == this) return;
  name_ = other.name_;
  data_ = other.data_;
}

bool TChunk::ReadChunk(TStream& source, std::uint32_t dataSize) {
  SetDataSize(dataSize);
  source.Read(data_.data(), data_.size());
  std::uint8_t crc[4];
  source.Read(crc, sizeof crc);
  return true;
}

bool TChunk::WriteFrame(TStream& destination) const { return WriteChunkFrame(destination, name_, data_); }

bool WriteChunkFrame(TStream& destination, std::span<const char, 4> type, std::span<const std::uint8_t> data) {
  std::uint8_t length[4];
  StoreBE32(length, static_cast<std::uint32_t>(data.size()));
  // The CRC covers type and data but not the length. An empty IEND chunk gives 00 00 00 00, the
  // type, then AE 42 60 82: 12 bytes in all.
  std::uint32_t crc = AddToCrc(0xFFFFFFFFu, type.data(), 4);
  crc = AddToCrc(crc, data.data(), static_cast<std::ptrdiff_t>(data.size()));
  std::uint8_t crcBytes[4];
  StoreBE32(crcBytes, ~crc);
  return destination.WriteAll(length, sizeof length) && destination.WriteAll(type.data(), type.size()) &&
         destination.WriteAll(data.data(), data.size()) && destination.WriteAll(crcBytes, sizeof crcBytes);
}

}  // namespace zarquex
