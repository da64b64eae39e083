// Memory that comes zeroed from the system and is not written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarquex {

// Zeroed memory straight from the system; std::bad_alloc when there is none.
// Blocks of kLargeBlockBytes and more are whole 2 MiB pages where the system
// offers them (Linux's transparent huge pages): the map job's buffers are
// first written within milliseconds of being taken, and on a virtual
// machine each 4 KiB page fault can cost ten microseconds, so one fault per
// 2 MiB saves hundreds of them. Blocks of 256 KiB to 1 MiB (an eighth to a
// half of a large page) take one half of a large page each, two to a page,
// as a large page is cleared whole when it is first touched. Elsewhere, and
// for smaller blocks, calloc.
inline constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
void* AllocateZeroed(std::size_t bytes);
// Gives back a block of AllocateZeroed(bytes), with the same `bytes`.
void ReleaseZeroed(void* memory, std::size_t bytes) noexcept;

// An allocator for trivial types whose memory comes from AllocateZeroed,
// and whose vectors leave it as it comes: vector<T, TZeroedAllocator<T>>(n)
// holds n zeros without writing them. Growing within the capacity writes
// nothing either, so elements taken away and added back (resize down and
// up, clear and resize) keep what they held: only fresh memory is zero.
// Large blocks are fresh pages that the system zeroes when they are first
// touched, so a picture's memory costs nothing until it is drawn, and then
// a page at a time.
template <class T>
struct TZeroedAllocator {
  static_assert(std::is_trivial_v<T>);
  using value_type = T;

  TZeroedAllocator() = default;
  template <class U>
  explicit TZeroedAllocator(const TZeroedAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateZeroed(n * sizeof(T)));
  }
  void deallocate(T* memory, std::size_t n) noexcept { ReleaseZeroed(memory, n * sizeof(T)); }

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
