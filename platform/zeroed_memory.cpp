#include "platform/zeroed_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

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
// Under an address-space limit that extra page may be what does not fit,
// while the block itself would: then the block is mapped where it falls,
// and only the pages of it that happen to be aligned can be large ones.
void* MapLargePages(std::size_t bytes) {
  const std::size_t span = LargeSpan(bytes);
  if (span < bytes || span + kLargePage < span) throw std::bad_alloc();
  void* mapped = ::mmap(nullptr, span + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    ::madvise(mapped, span, MADV_HUGEPAGE);
    return mapped;
  }
  const auto first = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t start = (first + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = start + span;
  if (start > first) ::munmap(mapped, start - first);
  if (first + span + kLargePage > end) ::munmap(reinterpret_cast<void*>(end), first + span + kLargePage - end);
  // Only advice: where it is not taken, the pages are small ones.
  ::madvise(reinterpret_cast<void*>(start), span, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

// Blocks of half a large page, the size of each of the map job's large
// buffers, are paired in one large page. The system clears a whole large
// page when it is first touched, and on a virtual machine that first touch
// costs more than a millisecond a megabyte: a half-used page would cost as
// much as a full one.
class TPagePairs {
 public:
  static constexpr std::size_t kHalf = kLargePage / 2;

  void* Take() {
    const std::lock_guard lock(mutex_);
    for (TPair& pair : pairs_) {
      for (int half = 0; half < 2; ++half) {
        if (pair.Taken[half]) continue;
        pair.Taken[half] = true;
        auto* memory = reinterpret_cast<void*>(pair.Start + half * kHalf);
        // A half given back was written by its last owner; the pair's page
        // has been touched, so clearing it costs little.
        if (pair.Written[half]) std::memset(memory, 0, kHalf);
        return memory;
      }
    }
    pairs_.reserve(pairs_.size() + 1);  // before the mapping, so that a failure leaves nothing behind
    const auto start = reinterpret_cast<std::uintptr_t>(MapLargePages(kLargePage));
    pairs_.push_back({start, {true, false}, {false, false}});
    return reinterpret_cast<void*>(start);
  }

  void Give(void* memory) noexcept {
    const auto address = reinterpret_cast<std::uintptr_t>(memory);
    const std::lock_guard lock(mutex_);
    const auto pair = std::find_if(pairs_.begin(), pairs_.end(), [&](const TPair& p) {
      return p.Start <= address && address < p.Start + kLargePage;
    });
    if (pair == pairs_.end()) return;
    const int half = address == pair->Start ? 0 : 1;
    pair->Taken[half] = false;
    pair->Written[half] = true;
    if (!pair->Taken[1 - half]) {
      ::munmap(reinterpret_cast<void*>(pair->Start), kLargePage);
      pairs_.erase(pair);
    }
  }

 private:
  struct TPair {
    std::uintptr_t Start;
    bool Taken[2];
    bool Written[2];
  };
  std::mutex mutex_;
  std::vector<TPair> pairs_;
};

// A block of a quarter of a half and more (the palette picture's band of
// indices, say) takes a half too: beside another block it fills a page
// that is cleared anyway, where on its own it would cost 64 to 256 small
// page faults.
bool Paired(std::size_t bytes) { return bytes >= TPagePairs::kHalf / 4 && bytes <= TPagePairs::kHalf; }

TPagePairs& PagePairs() {
  static TPagePairs pairs;
  return pairs;
}
#endif

}  // namespace

void* AllocateZeroed(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (Paired(bytes)) return PagePairs().Take();
  if (bytes >= kLargeBlockBytes) return MapLargePages(bytes);
#endif
  void* memory = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

void ReleaseZeroed(void* memory, [[maybe_unused]] std::size_t bytes) noexcept {
  if (memory == nullptr) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (Paired(bytes)) {
    PagePairs().Give(memory);
    return;
  }
  if (bytes >= kLargeBlockBytes) {
    ::munmap(memory, LargeSpan(bytes));
    return;
  }
#endif
  std::free(memory);
}

}  // namespace zarquex
