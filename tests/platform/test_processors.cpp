// The processor count that "threads 0" turns into: it must follow what the
// system lets this process use, not what the machine has.
#include <gtest/gtest.h>

#include <thread>

#include "platform/processors.h"

#if defined(__linux__)
#include <sched.h>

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
