// The processor count that "threads 0" turns into: it must follow what the
// system lets this process use, not what the machine has.
#include <gtest/gtest.h>

#include <thread>

#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <vector>
#elif defined(_WIN32)
#include <bit>

#include "platform/windows_api.h"
#endif

namespace zarquex {
namespace {

TEST(UsableProcessors, IsAtLeastOneAndNoMoreThanTheMachineHas) {
  const unsigned usable = UsableProcessors();
  EXPECT_GE(usable, 1u);
  // hardware_concurrency is 0 where the count is not known.
  if (const unsigned machine = std::thread::hardware_concurrency(); machine != 0) {
    EXPECT_LE(usable, machine);
  }
}

#if defined(__linux__)

// The processors the calling thread may run on, in ascending order.
std::vector<int> AllowedCpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
  }
  return cpus;
}

// Runs UsableProcessors on a thread of its own that first keeps itself to
// `cpus`, so that the rest of the test program keeps its processors.
struct TRestrictedAnswer {
  int SetError = 0;  // errno of sched_setaffinity, 0 when it took
  unsigned Usable = 0;
};
TRestrictedAnswer UsableProcessorsOnThreadKeptTo(const std::vector<int>& cpus) {
  TRestrictedAnswer answer;
  std::thread thread([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0) {
      answer.SetError = errno;
      return;
    }
    answer.Usable = UsableProcessors();
  });
  thread.join();
  return answer;
}

TEST(UsableProcessors, FollowsTheAffinityOfTheCallingThread) {
  const std::vector<int> allowed = AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  // Asked before and after, so that an answer kept from an earlier call shows.
  const unsigned everything = UsableProcessors();
  EXPECT_EQ(everything, allowed.size());

  for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
    if (allowed.size() < count) {
      std::cout << "note: only " << allowed.size() << " processor(s) allowed; " << count << " not tried\n";
      continue;
    }
    const std::vector<int> cpus(allowed.begin(), allowed.begin() + static_cast<std::ptrdiff_t>(count));
    const TRestrictedAnswer answer = UsableProcessorsOnThreadKeptTo(cpus);
    ASSERT_EQ(answer.SetError, 0) << "sched_setaffinity to " << count << " processor(s)";
    EXPECT_EQ(answer.Usable, count) << "thread kept to " << count << " processor(s)";
  }

  EXPECT_EQ(UsableProcessors(), everything) << "the restricted threads changed the answer for this one";
}

// On a thread of its own, so that the test program keeps its processors:
// the thread leaves the processor it runs on and may not come back until
// Release, after which it may use exactly what it could before; kept to
// one processor, it stays there.
TEST(TProcessorAvoidance, MovesTheThreadOffTheProcessorUntilReleased) {
  const std::vector<int> allowed = AllowedCpus();
  ASSERT_FALSE(allowed.empty());
  struct TSeen {
    int Avoided = -1, During = -1;
    bool Active = false, AllowedDuring = true;
    std::vector<int> After;
  };
  const auto seen = [](const std::vector<int>& keptTo) {
    TSeen s;
    std::thread thread([&] {
      if (!keptTo.empty()) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (const int cpu : keptTo) CPU_SET(cpu, &set);
        if (::sched_setaffinity(0, sizeof set, &set) != 0) return;
      }
      s.Avoided = CurrentProcessor();
      TProcessorAvoidance avoidance(s.Avoided);
      s.Active = avoidance.Active();
      s.During = CurrentProcessor();
      const std::vector<int> during = AllowedCpus();
      s.AllowedDuring = std::find(during.begin(), during.end(), s.Avoided) != during.end();
      avoidance.Release();
      s.After = AllowedCpus();
    });
    thread.join();
    return s;
  };

  const TSeen alone = seen({allowed.front()});
  EXPECT_EQ(alone.Avoided, allowed.front());
  EXPECT_FALSE(alone.Active) << "a thread with one processor was kept off it";
  EXPECT_EQ(alone.After, std::vector<int>{allowed.front()});

  if (allowed.size() < 2) GTEST_SKIP() << "only one processor allowed: nowhere to move to";
  const TSeen moved = seen({});
  ASSERT_GE(moved.Avoided, 0);
  EXPECT_TRUE(moved.Active);
  EXPECT_NE(moved.During, moved.Avoided);
  EXPECT_FALSE(moved.AllowedDuring) << "processor " << moved.Avoided << " still allowed";
  EXPECT_EQ(moved.After, allowed) << "not all processors allowed again after Release";
}

#elif defined(_WIN32)

// Puts the process's affinity mask back however the test ends.
class TAffinityRestorer {
 public:
  explicit TAffinityRestorer(DWORD_PTR mask) : mask_(mask) {}
  ~TAffinityRestorer() { ::SetProcessAffinityMask(::GetCurrentProcess(), mask_); }
  TAffinityRestorer(const TAffinityRestorer&) = delete;
  TAffinityRestorer& operator=(const TAffinityRestorer&) = delete;

 private:
  DWORD_PTR mask_;
};

TEST(UsableProcessors, FollowsTheProcessAffinityMask) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
  const auto allowed = static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  EXPECT_EQ(UsableProcessors(), allowed);
  if (allowed < 2) GTEST_SKIP() << "only one processor allowed: nothing to restrict";

  const TAffinityRestorer restorer(process);
  const DWORD_PTR lowest = process & (~process + 1);
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest)) << "error " << ::GetLastError();
  EXPECT_EQ(UsableProcessors(), 1u);
}

#endif

}  // namespace
}  // namespace zarquex
