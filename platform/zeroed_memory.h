// Memory that comes zeroed from the system and is not written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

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
    AdviseLargePages(memory, n * sizeof(T));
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

 private:
  // Where the system offers them, large pages for a large block: a map
  // picture then takes a few dozen page faults instead of eight thousand.
  // Only advice: where it is not taken, nothing changes but the time.
  static void AdviseLargePages([[maybe_unused]] void* memory, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    if (bytes < 2 * kLarge) return;
    constexpr std::uintptr_t kPage = 4096;
    const auto start = (reinterpret_cast<std::uintptr_t>(memory) + kPage - 1) & ~(kPage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kPage - 1);
    ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#endif
  }
};

using TZeroedBytes = std::vector<std::uint8_t, TZeroedAllocator<std::uint8_t>>;

}  // namespace zarquex
