// How an exception ends where a thread or a picture's work begins: as a
// failure whose line the caller makes from the cause, a result passing
// through untouched otherwise.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/failure_cause.h"
#include "output/saved_file.h"

namespace zarquex {
namespace {

// Runs small lambdas through Caught, with Say as the function that builds the full line from a
// cause. One test throws from inside the work and compares the line that comes back; the other
// returns normally, so no text from Say may appear.
std::string Say(std::string_view cause) { return CannotWrite("maps/Level_07_PlaneA.png", cause); }

TEST(Caught, TurnsWhatEndsTheWorkIntoTheCallersLine) {
  const struct {
    const char* What;
    void (*Throw)();
    // The text of length_error, "vector", must not show, while that of runtime_error must; a
    // thrown int carries no text, so a fixed cause stands in.
    std::string Line;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "cannot write 'maps/Level_07_PlaneA.png': out of memory"},
      {"length_error", [] { throw std::length_error("vector"); },
       "cannot write 'maps/Level_07_PlaneA.png': out of memory"},
      {"runtime_error", [] { throw std::runtime_error("disk on fire"); },
       "cannot write 'maps/Level_07_PlaneA.png': disk on fire"},
      {"no exception class", [] { throw 7; }, "cannot write 'maps/Level_07_PlaneA.png': unexpected failure"},
  };
  for (const auto& c : cases) {
    const TResult<int> result = Caught(
        [&]() -> TResult<int> {
          c.Throw();
          // Not reached while each case throws; if it were, the result would hold 1 and
          // ASSERT_FALSE would stop the test.
          return 1;
        },
        Say);
    ASSERT_FALSE(result) << c.What;
    EXPECT_EQ(result.Cause(), c.Line) << c.What;
  }
}

TEST(Caught, PassesAResultThroughAsItIs) {
  const TResult<std::vector<int>> value = Caught([] { return TResult<std::vector<int>>(std::vector<int>{1, 2}); }, Say);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (std::vector<int>{1, 2}));
  // The return type is spelled out so that Failure converts to TResult<void> inside the lambda.
  const TResult<void> failed = Caught([]() -> TResult<void> { return Failure("no such level"); }, Say);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Cause(), "no such level");
  const TResult<void> said = Caught([]() -> TResult<void> { return FailuresSaid(); }, Say);
  ASSERT_FALSE(said);
  EXPECT_EQ(said.Cause(), "");
}

}  // namespace
}  // namespace zarquex
