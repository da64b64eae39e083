// A whole map run on a ROM whose directory records state the largest sizes
// and point past the ROM's end: it must draw its picture and allocate no
// more than the picture plus a fixed amount. The fixed amount covers the
// strip being drawn, the level's resources at their caps and the image data
// encoder's blocks in flight, which grow with the number of compression
// threads and with nothing the ROM says.
//
// This file replaces the global operator new and delete of the test
// program with counting versions, so that every allocation the run makes
// through them is seen; they change nothing else.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "test_faults_support.h"

namespace {

std::atomic<std::size_t> gLiveBytes{0};
std::atomic<std::size_t> gPeakBytes{0};
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);  // keeps the block's alignment

void* CountedAllocate(std::size_t size) {
  void* block = std::malloc(size + kHeaderBytes);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t live = gLiveBytes.fetch_add(size) + size;
  std::size_t peak = gPeakBytes.load();
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + kHeaderBytes;
}

void CountedRelease(void* pointer) noexcept {
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer) - kHeaderBytes;
  gLiveBytes.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

// Live bytes and the highest count since the watch began.
class TAllocationWatch {
 public:
  TAllocationWatch() : start_(gLiveBytes.load()) { gPeakBytes.store(start_); }
  std::size_t PeakAbove() const { return gPeakBytes.load() - start_; }

 private:
  std::size_t start_;
};

}  // namespace

void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return CountedAllocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { CountedRelease(pointer); }
void operator delete[](void* pointer) noexcept { CountedRelease(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountedRelease(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { CountedRelease(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { CountedRelease(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { CountedRelease(pointer); }

namespace zarquex::testing {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::size_t FixedAllowance() {
  const std::size_t threads = std::max(1u, std::thread::hardware_concurrency());
  return 16 * kMiB + 6 * kMiB * threads;
}

std::size_t PeakOfMapRun(const TTempDir& dir, const TBytes& rom, TMapRun& run) {
  WriteBytes(dir.File("rom.bin"), rom);
  const TAllocationWatch watch;
  run = RunMap(dir, dir.File("rom.bin"), TFaultLevel::kLevel, "B");
  return watch.PeakAbove();
}

TEST(MapBounds, DamagedRecordsAllocateNoMoreThanTheirCaps) {
  TTempDir dir;
  const TFaultLevel level;
  const TBytes healthy = level.Rom();

  // Both records state 4 GiB; the layout lies past the ROM's end and the
  // patterns' offset wraps around to just before the directory.
  TRomBuilder builder;
  builder.SetRecord(LayoutRecord(level.Index()), 0x7FFFFFF0u, 0xFFFFFFFFu);
  builder.SetRecord(PatternRecord(level.Index()), 0xFFFFFFFFu, 0xFFFFFFFFu);
  builder.SetPalette(level.Index(), level.Palette);
  const TBytes damaged = builder.Build();

  TMapRun run;
  const std::size_t healthyPeak = PeakOfMapRun(dir, healthy, run);
  ASSERT_EQ(run.Status, 0) << run.Err;
  const std::size_t damagedPeak = PeakOfMapRun(dir, damaged, run);
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("Done!"), std::string::npos);
  const TBytes picture = ReadBytes(dir.File("Level_07_PlaneB.png"));
  ASSERT_GE(picture.size(), 24u);
  EXPECT_EQ(ReadBE32(picture, 16), static_cast<std::uint32_t>(kMapWidth));  // the IHDR's width and height
  EXPECT_EQ(ReadBE32(picture, 20), static_cast<std::uint32_t>(kMapHeight));

  // The map picture keeps no rows. The band, the strips and the deflate
  // blocks' buffers come zeroed from the system, past this count; each
  // compressor's room for a block's output (about 1 MiB) goes through new.
  EXPECT_GE(damagedPeak, 1 * kMiB) << "the job's memory was not counted";
  EXPECT_LE(damagedPeak, FixedAllowance());
  // What the records state moves the peak by no more than the encoder's
  // own variation (how far its worker threads have got, how well the
  // picture compresses): a damaged size must not reach any allocation.
  EXPECT_LE(damagedPeak, healthyPeak + 4 * kMiB);
}

}  // namespace
}  // namespace zarquex::testing
