// How an exception ends where a thread or a file's work begins: as a
// failure of its kind whose line the caller makes from the cause, a result
// passing through untouched otherwise; and how a failure framed by the
// layer that knows what failed keeps running out of memory as its kind.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/failure_cause.h"
#include "output/saved_file.h"

namespace zarquex {
namespace {

TFailure Say(const TFailure& thrown) { return CannotWrite("maps/Level_07_PlaneA.png", thrown); }

TEST(Caught, TurnsWhatEndsTheWorkIntoTheCallersLineOfItsKind) {
  const struct {
    const char* What;
    void (*Throw)();
    std::string Line;
    TFailureKind Kind;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "cannot write 'maps/Level_07_PlaneA.png': out of memory",
       TFailureKind::OutOfMemory},
      {"length_error", [] { throw std::length_error("vector"); },
       "cannot write 'maps/Level_07_PlaneA.png': out of memory", TFailureKind::OutOfMemory},
      {"runtime_error", [] { throw std::runtime_error("disk on fire"); },
       "cannot write 'maps/Level_07_PlaneA.png': disk on fire", TFailureKind::Output},
      {"no exception class", [] { throw 7; }, "cannot write 'maps/Level_07_PlaneA.png': unexpected failure",
       TFailureKind::Output},
  };
  for (const auto& c : cases) {
    const TResult<int> result = Caught(
        [&]() -> TResult<int> {
          c.Throw();
          return 1;
        },
        Say);
    ASSERT_FALSE(result) << c.What;
    EXPECT_EQ(result.Cause(), c.Line) << c.What;
    EXPECT_EQ(result.Kind(), c.Kind) << c.What;
  }
}

TEST(Caught, PassesAResultThroughAsItIs) {
  const TResult<std::vector<int>> value = Caught([] { return TResult<std::vector<int>>(std::vector<int>{1, 2}); }, Say);
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, (std::vector<int>{1, 2}));
  const TResult<void> failed = Caught([]() -> TResult<void> { return Failure("no such level", TFailureKind::Input); }, Say);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.Cause(), "no such level");
  EXPECT_EQ(failed.Kind(), TFailureKind::Input);
  const TResult<void> said = Caught([]() -> TResult<void> { return Reported(); }, Say);
  ASSERT_FALSE(said);
  EXPECT_EQ(said.Kind(), TFailureKind::Reported);
}

// The framing names what failed and takes the layer's kind, but memory
// that ran out below stays out of memory: the whole game tries such a
// picture again.
TEST(FailureCause, FramingKeepsOutOfMemory) {
  const TFailure oom = Failure("out of memory", TFailureKind::OutOfMemory);
  const TFailure plain = Failure("short read");
  const struct {
    const char* What;
    TFailure Framed;
    TFailureKind Kind;
    std::string Line;
  } cases[] = {
      {"write", CannotWrite("a.png", plain), TFailureKind::Output, "cannot write 'a.png': short read"},
      {"write, out of memory", CannotWrite("a.png", oom), TFailureKind::OutOfMemory,
       "cannot write 'a.png': out of memory"},
      {"open", CannotOpenRom("g.bin", plain), TFailureKind::Input, "cannot open ROM image 'g.bin': short read"},
      {"read", CannotReadRom("g.bin", plain), TFailureKind::Input, "cannot read ROM image 'g.bin': short read"},
      {"read, out of memory", CannotReadRom("g.bin", oom), TFailureKind::OutOfMemory,
       "cannot read ROM image 'g.bin': out of memory"},
      {"level", CannotReadLevel(7, "g.bin", plain), TFailureKind::Input,
       "cannot read level 7 from ROM image 'g.bin': short read"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Framed.Kind, c.Kind) << c.What;
    EXPECT_EQ(c.Framed.Cause, c.Line) << c.What;
  }
}

}  // namespace
}  // namespace zarquex
