// Memory that comes zeroed from the system and is not written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarquex {

// An allocator for trivial types whose memory comes from calloc, and whose
// vectors leave it as it comes: vector<T, TZeroedAllocator<T>>(n) holds n
// zeros without writing them. Large blocks are fresh pages that the system
// zeroes when they are first touched, so a picture's memory costs nothing
// until it is drawn, and then a page at a time.
template <class T>
struct TZeroedAllocator {
  static_assert(std::is_trivial_v<T>);
  using value_type = T;

  TZeroedAllocator() = default;
  template <class U>
  explicit TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* memory = std::calloc(n, sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t) noexcept { std::free(memory); }

  // Default-initialised, not value-initialised: the zeros are there already.
  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const TZeroedAllocator&, const TZeroedAllocator&) { return true; }
};

using TZeroedBytes = std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>>;

}  // namespace zarquex
