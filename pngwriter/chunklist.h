// The ordered chunk list of a picture, and the plain pointer list under it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "pngwriter/chunk.h"

namespace zarquex {

// A list of pointers it does not own. The entry block always holds exactly
// Count() entries: every change of the count makes a block of the new size.
// Indexes outside 0..Count()-1 read as null and are ignored when stored to.
template <class T>
class TPointerList {
 public:
  TPointerList() = default;
  virtual ~TPointerList() = default;
  TPointerList(const TPointerList&) = delete;
  TPointerList& operator=(const TPointerList&) = delete;

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  std::span<T* const> Items() const { return entries_; }

  T* ItemAt(std::int32_t index) const {
    return index >= 0 && index < Count() ? entries_[static_cast<std::size_t>(index)] : nullptr;
  }
  void StoreAt(std::int32_t index, T* value) {
    if (index >= 0 && index < Count()) entries_[static_cast<std::size_t>(index)] = value;
  }

  // New entries are null until stored; a count below 0 is taken as 0.
  void SetCount(std::int32_t newCount) {
    std::vector<T*> block(static_cast<std::size_t>(std::max(newCount, 0)), nullptr);
    std::copy_n(entries_.begin(), std::min(entries_.size(), block.size()), block.begin());
    entries_ = std::move(block);
  }

  void Append(T* value) {
    SetCount(Count() + 1);
    StoreAt(Count() - 1, value);
  }

  // Position 0 inserts in front, Count() appends; any other position outside
  // 0..Count() inserts nothing.
  void InsertAt(T* value, std::int32_t position) {
    if (position < 0 || position > Count()) return;
    SetCount(Count() + 1);
    std::move_backward(entries_.begin() + position, entries_.end() - 1, entries_.end());
    StoreAt(position, value);
  }

  // Removes the last entry holding `value` and returns it; null (and no
  // change) when the value is not held.
  virtual T* Detach(T* value) {
    const auto last = std::find(entries_.rbegin(), entries_.rend(), value);
    if (last == entries_.rend()) return nullptr;
    std::vector<T*> block;
    block.reserve(entries_.size() - 1);
    const auto at = std::prev(last.base());
    block.insert(block.end(), entries_.begin(), at);
    block.insert(block.end(), std::next(at), entries_.end());
    entries_ = std::move(block);
    return value;
  }

  // Index of the first entry holding `value`, -1 when none does.
  std::int32_t IndexOf(const T* value) const {
    const auto at = std::find(entries_.begin(), entries_.end(), value);
    return at == entries_.end() ? -1 : static_cast<std::int32_t>(at - entries_.begin());
  }

 private:
  std::vector<T*> entries_;
};

// The chunks of one picture in file order. The list owns no chunk: chunks
// made by AddChunk belong to the owning picture and live as long as it does
// (RemoveAllChunks frees them), also when they are detached from the list.
class TPNGChunkList : public TPointerList<TChunk> {
 public:
  explicit TPNGChunkList(TPNGPicture& owner) : owner_(owner) {}

  TPNGPicture& Owner() const { return owner_; }

  // Makes a chunk of the class for the owning picture and inserts it where
  // the class belongs: IHDR first, IEND last, gAMA, pHYs and PLTE right
  // after IHDR, tRNS after PLTE (else before the first IDAT, else after
  // IHDR), every other class just before IEND. A missing IHDR anchor counts
  // as the front of the list, a missing IEND anchor as its end.
  TChunk* AddChunk(const TChunkClass& chunkClass);
  template <class T>
  T* AddChunk() {
    return static_cast<T*>(AddChunk(T::kClass));
  }

  TChunk* ChunkAt(std::int32_t index) const { return ItemAt(index); }

  // The first chunk, in list order, of the class or of a class derived from it.
  TChunk* FindChunk(const TChunkClass& chunkClass) const;
  template <class T>
  T* FindChunk() const {
    return static_cast<T*>(FindChunk(T::kClass));
  }

 private:
  std::int32_t PositionFor(const TChunkClass& chunkClass) const;

  TPNGPicture& owner_;
};

}  // namespace zarquex
