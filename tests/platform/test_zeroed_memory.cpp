// Memory that the picture and the deflater's buffers take as zeros without
// writing them: it must read as zeros, every byte of it must be ours, and it
// must all go back; on Linux, large blocks must be whole aligned 2 MiB pages,
// or the system cannot give them large pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <filesystem>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/zeroed_memory.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <sys/resource.h>
#endif

namespace zarquex {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#define ZARQUEX_TEST_LARGE_PAGES 1
constexpr std::size_t kLargePage = 2 * kMiB;

std::size_t WholeLargePages(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

bool StartsALargePage(const void* memory) { return reinterpret_cast<std::uintptr_t>(memory) % kLargePage == 0; }

// Every page of [at, at + bytes) is mapped.
bool AllMapped(void* at, std::size_t bytes) {
  std::vector<unsigned char> resident(bytes / 4096 + 1);
  return ::mincore(at, bytes, resident.data()) == 0;
}

// No page of [at, at + bytes) is mapped: a mapping that must not replace
// anything lands exactly there.
bool NoneMapped(void* at, std::size_t bytes) {
  void* probe = ::mmap(at, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (probe == MAP_FAILED) return false;
  ::munmap(probe, bytes);
  return probe == at;
}

// The flags the system shows for the mapping that holds `at` ("hg": to be
// given large pages where they can be had); empty when none holds it.
std::string MappingFlags(const void* at) {
  const auto address = reinterpret_cast<std::uintptr_t>(at);
  std::ifstream smaps("/proc/self/smaps");
  bool holds = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind("VmFlags:", 0) == 0) {
      if (holds) return line.substr(8) + ' ';
      continue;
    }
    // Each mapping begins with a line "START-END PERMISSIONS ...".
    std::istringstream fields(line);
    std::uintptr_t start = 0, end = 0;
    char dash = 0;
    if (fields >> std::hex >> start >> dash >> end && dash == '-') holds = start <= address && address < end;
  }
  return {};
}

// The address space the process has mapped, in KiB.
long MappedKiB() {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    long kib = 0;
    if (name == "VmSize:" && status >> kib) return kib;
    status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return -1;
}
#endif

// Offset of the first byte that is not zero; `bytes` when there is none.
std::size_t FirstNonZero(const void* memory, std::size_t bytes) {
  const auto* begin = static_cast<const std::uint8_t*>(memory);
  return static_cast<std::size_t>(std::find_if(begin, begin + bytes, [](std::uint8_t b) { return b != 0; }) - begin);
}

// Writes all over `bytes` at `memory`, through a pointer the compiler cannot
// see through, so that the writes are made even when the memory is given
// back right after.
void Scribble(void* memory, std::size_t bytes) {
  void (*volatile fill)(void*, std::size_t) = [](void* at, std::size_t n) { std::memset(at, 0xA5, n); };
  fill(memory, bytes);
}

constexpr std::size_t kSmallestShared = kMiB / 4;  // the smallest block that shares a large page

// Either side of each switch (small blocks, blocks sharing a large page,
// blocks of whole large pages), and a large block that is not a whole
// number of pages.
const std::size_t kSizes[] = {1,        4095,             kSmallestShared - 1,  kSmallestShared,
                              kMiB - 1, kLargeBlockBytes, kLargeBlockBytes + 1, 3 * kMiB + 5};

TEST(AllocateZeroed, GivesZerosThatAreOursToTheLastByteAndTakesThemBack) {
  for (const std::size_t bytes : kSizes) {
    // The second round is given what the first one wrote all over and
    // gave back, where the system reuses it.
    for (const char* round : {"fresh", "after a block of the same size was written and given back"}) {
      SCOPED_TRACE(testing::Message() << bytes << " bytes, " << round);
      void* memory = AllocateZeroed(bytes);
      ASSERT_NE(memory, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % alignof(std::max_align_t), 0u);
      EXPECT_EQ(FirstNonZero(memory, bytes), bytes);
#ifdef ZARQUEX_TEST_LARGE_PAGES
      if (bytes >= kLargeBlockBytes) {
        EXPECT_TRUE(StartsALargePage(memory)) << memory;
        EXPECT_TRUE(AllMapped(memory, WholeLargePages(bytes))) << "not whole large pages";
      }
#endif
      Scribble(memory, bytes);
      ReleaseZeroed(memory, bytes);
#ifdef ZARQUEX_TEST_LARGE_PAGES
      if (bytes >= kLargeBlockBytes) {
        EXPECT_TRUE(NoneMapped(memory, WholeLargePages(bytes))) << "pages of the block kept after its release";
      }
#endif
    }
  }
}

#ifdef ZARQUEX_TEST_LARGE_PAGES
// A large block is cut out of a longer mapping; what is cut off before and
// after it must go back at once, or each block leaves up to a large page behind.
TEST(AllocateZeroed, LargeBlocksTakenAndGivenBackLeaveNoMappingBehind) {
  constexpr std::size_t kBytes = 3 * kMiB + 5;
  constexpr int kRounds = 64;
  const long before = MappedKiB();
  ASSERT_GT(before, 0);
  for (int i = 0; i < kRounds; ++i) ReleaseZeroed(AllocateZeroed(kBytes), kBytes);
  const long after = MappedKiB();
  EXPECT_LT(after - before, 1024) << "KiB still mapped after " << kRounds << " blocks were given back";
}

// Under an address-space limit, the extra large page that alignment asks
// for may not fit where the block itself does: the block must still be had,
// whole and zeroed, rather than fail for lack of memory.
// Takes, checks and gives back a block with room in the address space for
// the block and a little heap, not for one more large page; exits 0 when
// all went well. The limit cannot be lifted again, so a child process runs it.
[[noreturn]] void AllocateWithoutRoomToAlign(std::size_t bytes) {
  const auto room = static_cast<rlim_t>(MappedKiB()) * 1024 + WholeLargePages(bytes) + kMiB;
  const rlimit limit{room, room};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
  void* memory = AllocateZeroed(bytes);
  if (FirstNonZero(memory, bytes) != bytes || !AllMapped(memory, WholeLargePages(bytes))) std::_Exit(4);
  Scribble(memory, bytes);
  ReleaseZeroed(memory, bytes);
  if (!NoneMapped(memory, bytes)) std::_Exit(5);
  std::_Exit(0);
}

TEST(AllocateZeroedDeathTest, BlocksThatFitOnlyUnalignedAreStillHad) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const std::size_t bytes : {kLargePage / 2, kLargePage, 3 * kMiB + 5}) {
    EXPECT_EXIT(AllocateWithoutRoomToAlign(bytes), testing::ExitedWithCode(0), "") << bytes << " bytes";
  }
}

// Two blocks of 256 KiB to half a large page share one, whichever is
// given back first: the page stays while either is in use and goes when
// both are back. A block taken while the other half is in use and written
// reads as zeros all the same.
TEST(AllocateZeroed, BlocksUpToHalfALargePageArePairedInOne) {
  for (const std::size_t bytes : {kSmallestShared, kLargePage / 2}) {
    SCOPED_TRACE(testing::Message() << bytes << " bytes");
    void* first = AllocateZeroed(bytes);
    void* second = AllocateZeroed(bytes);
    const auto page = std::min(first, second);
    EXPECT_TRUE(StartsALargePage(page)) << page;
    EXPECT_EQ(static_cast<std::uint8_t*>(std::max(first, second)) - static_cast<std::uint8_t*>(page),
              static_cast<std::ptrdiff_t>(kLargePage / 2));
    EXPECT_EQ(MappingFlags(first), MappingFlags(second));

    Scribble(first, bytes);
    Scribble(second, bytes);
    ReleaseZeroed(first, bytes);
    EXPECT_FALSE(NoneMapped(page, kLargePage)) << "the page went while a half was still in use";
    EXPECT_EQ(static_cast<std::uint8_t*>(second)[bytes - 1], 0xA5) << "the other half left as its owner wrote it";
    void* again = AllocateZeroed(bytes);
    EXPECT_EQ(FirstNonZero(again, bytes), bytes);

    ReleaseZeroed(second, bytes);
    ReleaseZeroed(again, bytes);
    EXPECT_TRUE(NoneMapped(page, kLargePage)) << "the page kept after both halves were given back";
  }
}

// From 256 KiB on a block lies in memory advised to be large pages; a
// smaller one is ordinary heap memory, as a large page would cost it more
// to clear than its own small pages.
TEST(AllocateZeroed, BlocksFrom256KiBOnAreAdvisedToBeLargePages) {
  if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage")) {
    GTEST_SKIP() << "this kernel has no large pages for ordinary memory";
  }
  const struct {
    std::size_t Bytes;
    bool Advised;
  } cases[] = {{kSmallestShared - 1, false}, {kSmallestShared, true}, {kLargeBlockBytes, true}, {3 * kMiB + 5, true}};
  for (const auto& c : cases) {
    void* memory = AllocateZeroed(c.Bytes);
    const std::string flags = MappingFlags(memory);
    ReleaseZeroed(memory, c.Bytes);
    EXPECT_EQ(flags.find(" hg ") != std::string::npos, c.Advised) << c.Bytes << " bytes; flags:" << flags;
  }
}
#endif

TEST(AllocateZeroed, RefusesWhatCannotBeHadWithBadAlloc) {
  const std::size_t max = std::numeric_limits<std::size_t>::max();
  // Whole pages of these do not fit in a size_t, or the address space has
  // no room for them.
  for (const std::size_t bytes : {max, max - 2 * kMiB + 1, max / 2}) {
    EXPECT_THROW(ReleaseZeroed(AllocateZeroed(bytes), bytes), std::bad_alloc) << bytes << " bytes";
  }
}

// A picture's samples: trivial, and more than one byte, so that sizes in
// elements and in bytes differ.
struct TSample {
  std::uint16_t Red, Green, Blue, Alpha;
};
using TSamples = std::vector<TSample, TZeroedAllocator<TSample>>;

constexpr std::size_t kLargeBlockSamples = kLargeBlockBytes / sizeof(TSample);

TSample SampleAt(std::size_t i) {
  const auto v = static_cast<std::uint16_t>(i % 65521 + 1);
  return {v, static_cast<std::uint16_t>(v ^ 0x5555), static_cast<std::uint16_t>(~v), 0xFFFF};
}

bool Equal(const TSample& a, const TSample& b) {
  return a.Red == b.Red && a.Green == b.Green && a.Blue == b.Blue && a.Alpha == b.Alpha;
}

TEST(TZeroedAllocator, AVectorOfNElementsHoldsZeros) {
  for (const std::size_t n : {std::size_t{1}, std::size_t{1000}, kLargeBlockSamples - 1, kLargeBlockSamples + 1}) {
    SCOPED_TRACE(testing::Message() << n << " samples");
    // Leaves a block of the same size, written all over, to be reused.
    {
      std::vector<TSample> used(n);
      Scribble(used.data(), n * sizeof(TSample));
    }
    const TSamples samples(n);
    ASSERT_EQ(samples.size(), n);
    EXPECT_EQ(FirstNonZero(samples.data(), n * sizeof(TSample)), n * sizeof(TSample));
  }
}

TEST(TZeroedAllocator, AGrowingVectorKeepsItsValuesAndAddsZeros) {
  struct Case {
    std::size_t from, to;
  };
  const Case cases[] = {
      {10, 1000},                                        // small blocks
      {1000, kLargeBlockSamples + 1},                    // from a small block to a large one
      {kLargeBlockSamples + 1, 3 * kLargeBlockSamples},  // large blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to << " samples");
    TSamples samples(c.from);
    for (std::size_t i = 0; i < c.from; ++i) samples[i] = SampleAt(i);

    samples.resize(c.to);
    ASSERT_EQ(samples.size(), c.to);
    std::size_t kept = 0;
    while (kept < c.from && Equal(samples[kept], SampleAt(kept))) ++kept;
    EXPECT_EQ(kept, c.from) << "first sample that changed";
    const std::size_t added = (c.to - c.from) * sizeof(TSample);
    EXPECT_EQ(FirstNonZero(samples.data() + c.from, added), added) << "in the added samples";

    // Growing one at a time reallocates too, with values to carry.
    for (std::size_t i = c.from; i < c.to; ++i) samples[i] = SampleAt(i);
    for (std::size_t i = 0; i < c.to; ++i) samples.push_back(SampleAt(c.to + i));
    std::size_t same = 0;
    while (same < samples.size() && Equal(samples[same], SampleAt(same))) ++same;
    EXPECT_EQ(same, 2 * c.to) << "first sample that changed while pushing";
  }
}

TEST(TZeroedAllocator, RefusesACountWhoseBytesDoNotFitWithBadAlloc) {
  TZeroedAllocator<TSample> allocator;
  // n * sizeof(TSample) wraps round to a small size.
  const std::size_t n = std::numeric_limits<std::size_t>::max() / sizeof(TSample) + 1;
  EXPECT_THROW(allocator.deallocate(allocator.allocate(n), n), std::bad_alloc);
}

}  // namespace
}  // namespace zarquex
