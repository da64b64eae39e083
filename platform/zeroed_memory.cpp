#include "platform/zeroed_memory.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zarquex {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;

std::size_t LargeSpan(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

// A mapping of whole large pages, aligned to one, so that every page of it
// can be a large page: mapped a page longer than needed, then trimmed.
void* MapLargePages(std::size_t bytes) {
  const std::size_t span = LargeSpan(bytes);
  if (span < bytes || span + kLargePage < span) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, span + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = start + span;
  if (start > first) ::munmap(mapped, start - first);
  if (first + span + kLargePage > end) ::munmap(reinterpret_cast<void*>(end), first + span + kLargePage - end);
  // Only advice: where it is not taken, the pages are small ones.
  ::madvise(reinterpret_cast<void*>(start), span, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}
#endif

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargeBlockBytes) return MapLargePages(bytes);
#endif
  void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void ReleaseZeroed(void* memory, [[maybe_unused]] std::size_t bytes) noexcept {
  if (memory == nullptr) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= kLargeBlockBytes) {
    ::munmap(memory, LargeSpan(bytes));
    return;
  }
#endif
  std::free(memory);
}

}  // namespace zarquex
