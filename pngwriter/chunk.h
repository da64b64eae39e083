// One PNG chunk as an object: its type, its data bytes and the picture it
// belongs to, and the frame (length, type, data, CRC-32) it is written in.
//
// Every chunk class names its PNG type in a class-level constant kType and
// describes itself in a TChunkClass kClass. kClass is how code refers to a
// chunk class: AddChunk and FindChunk of the chunk list take one, and the
// registry lists them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace zarquex {

class TChunk;
class TChunkIHDR;
class TPNGPicture;

// A chunk class as a value: its PNG type, the class it derives from and a
// factory for a new chunk of it.
struct TChunkClass {
  std::string_view TypeName;  // "" for TChunk itself
  const TChunkClass* Base = nullptr;
  std::unique_ptr<TChunk> (*Create)(TPNGPicture* owner) = nullptr;

  // True for the class itself and for every class derived from `other`.
  constexpr bool InheritsFrom(const TChunkClass& other) const {
    for (const TChunkClass* c = this; c != nullptr; c = c->Base) {
      if (c == &other) return true;
    }
    return false;
  }
};

template <class T>
std::unique_ptr<TChunk> CreateChunkOf(TPNGPicture* owner) {
  return std::make_unique<T>(owner);
}

class TChunk {
 public:
  static constexpr char kType[1] = "";
  static const TChunkClass kClass;

  explicit TChunk(TPNGPicture* owner) : TChunk(kClass, owner) {}
  virtual ~TChunk() = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  const TChunkClass& Class() const { return *class_; }
  bool IsA(const TChunkClass& chunkClass) const { return class_->InheritsFrom(chunkClass); }
  std::string_view ChunkTypeName() const { return class_->TypeName; }

  // The four type bytes as written to the file (zeros for a class whose
  // type name is not four characters long).
  std::string_view Name() const { return {name_.data(), name_.size()}; }
  std::span<std::uint8_t> Data() { return data_; }
  std::span<const std::uint8_t> Data() const { return data_; }
  std::uint32_t DataSize() const { return static_cast<std::uint32_t>(data_.size()); }
  // Resizes the data, keeping its first bytes; new bytes are zero.
  void SetDataSize(std::uint32_t size) { data_.resize(size); }

  TPNGPicture* Owner() const { return owner_; }
  // Position in the owner's chunk list, -1 when it is not in it.
  std::int32_t IndexInList() const;
  // Entry 0 of the owner's chunk list when that is a header chunk.
  TChunkIHDR* OwnerHeader() const;

  // Takes over the other chunk's type bytes and data.
  virtual void CopyFrom(const TChunk& other);
  // Reads `dataSize` data bytes and the CRC after them (not checked).
  virtual bool ReadChunk(TStream& source, std::uint32_t dataSize);
  // False when the chunk could not be written; the destination is then
  // failed and holds the first cause (see TStream::Fail).
  virtual bool WriteChunk(TStream& destination) { return WriteFrame(destination); }

  // Writes the frame of the current type bytes and data; false, with the
  // destination failed, when any of it did not go through.
  bool WriteFrame(TStream& destination) const;

 protected:
  TChunk(const TChunkClass& chunkClass, TPNGPicture* owner);

 private:
  const TChunkClass* class_;
  TPNGPicture* owner_;
  std::array<char, 4> name_{};
  std::vector<std::uint8_t> data_;
};

// Writes one chunk frame: the data's length, the four type bytes, the data
// and the CRC-32 of type and data. False, with the destination failed, when
// any of it did not go through.
bool WriteChunkFrame(TStream& destination, std::span<const char, 4> type, std::span<const std::uint8_t> data);

// The chunk as an object of class T when it is one (or derived), else null.
template <class T>
T* ChunkCast(TChunk* chunk) {
  return chunk != nullptr && chunk->IsA(T::kClass) ? static_cast<T*>(chunk) : nullptr;
}
template <class T>
const T* ChunkCast(const TChunk* chunk) {
  return chunk != nullptr && chunk->IsA(T::kClass) ? static_cast<const T*>(chunk) : nullptr;
}

// The end chunk: no data, written as it is.
class TChunkIEND final : public TChunk {
 public:
  static constexpr char kType[5] = "IEND";
  static const TChunkClass kClass;
  explicit TChunkIEND(TPNGPicture* owner) : TChunk(kClass, owner) {}
};

}  // namespace zarquex
