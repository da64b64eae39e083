// A run stopped by a signal leaves no temporary file and ends by that
// signal. Each case runs in a child process, which the signal ends.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/interrupts.h"
#include "platform/stream.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace zarquex {
namespace {

using testsupport::ReadFileText;
using testsupport::TTempDir;
using testsupport::WriteFileContents;

// Runs `body` in a child with the handlers installed; the child exits 0
// when `body` returns. Gives the wait status.
int InChild(const std::function<void()>& body, const std::function<void()>& before = [] {}) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    before();
    InstallInterruptHandlers();
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(Interrupts, ASignalRemovesTheTemporaryFileAndEndsTheRunByItself) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    for (const bool named : {true, false}) {
      SCOPED_TRACE(std::to_string(signal) + (named ? " named" : " as the system allows"));
      TTempDir dir;
      const std::string target = dir.File("Level_07_PlaneA.png");
      WriteFileContents(target, "old");
      const int status = InChild([&] {
        if (named) SetFaultHook([](TFault op) { return op == TFault::FileUnnamed; });
        TReplaceFileStream out(target);
        const std::string bytes(600 * 1024, 'n');
        out.Write(bytes.data(), bytes.size());
        ::raise(signal);
        ::_exit(0);  // not reached when the signal ends the run
      });
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"Level_07_PlaneA.png"});
      EXPECT_EQ(ReadFileText(target), "old");
    }
  }
}

// The handler removes an armed name only while it holds the file it was
// armed for.
TEST(Interrupts, ANameIsRemovedOnlyWhileItHoldsItsFile) {
  TTempDir dir;
  const std::string mine = dir.File("mine.tmp"), other = dir.File("other");
  for (const bool replaced : {false, true}) {
    WriteFileContents(mine, "mine");
    WriteFileContents(other, "other");
    const int status = InChild([&] {
      TInterruptCleanup cleanup;
      const int fd = ::open(mine.c_str(), O_RDONLY);
      cleanup.Identify(fd);
      cleanup.SetPath(mine);
      if (!cleanup.Arm()) ::_exit(3);
      if (replaced) ::rename(other.c_str(), mine.c_str());  // someone else's file took the name
      ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileText(mine), replaced ? "other" : "") << replaced;
    std::filesystem::remove(mine);
  }
}

// Every slot of the table can be armed, and a save that finds none taken is
// never started: no file is made and the target stays as it was.
TEST(Interrupts, ASaveThatCannotBeGuardedIsNotStarted) {
  for (const bool named : {true, false}) {
    SCOPED_TRACE(named ? "named" : "as the system allows");
    if (named) SetFaultHook([](TFault op) { return op == TFault::FileUnnamed; });
    TTempDir dir;
    const std::string target = dir.File("Level_07_PlaneA.png");
    WriteFileContents(target, "old");
    {
      std::vector<std::unique_ptr<TInterruptCleanup>> taken;
      for (std::size_t i = 0; i < kMaxArmedFiles; ++i) {
        taken.push_back(std::make_unique<TInterruptCleanup>());
        taken.back()->SetPath(dir.File("never" + std::to_string(i)));
        ASSERT_TRUE(taken.back()->Arm()) << i;
      }
      TInterruptCleanup oneTooMany;
      EXPECT_FALSE(oneTooMany.Arm());
      EXPECT_FALSE(oneTooMany.Armed());

      TReplaceFileStream out(target);
      EXPECT_FALSE(out.IsOpen());
      EXPECT_EQ(out.Error(), kNoArmedSlot);
      EXPECT_FALSE(out.Commit());
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"Level_07_PlaneA.png"});

      // A slot given back is the next save's.
      taken.pop_back();
      TReplaceFileStream next(target);
      next.Write("new", 3);
      EXPECT_TRUE(next.Commit()) << next.Error();
    }
    SetFaultHook(nullptr);
    EXPECT_EQ(ReadFileText(target), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"Level_07_PlaneA.png"});
  }
}

TEST(Interrupts, AnIgnoredSignalStaysIgnoredAndAClosedPipeIsNoSignal) {
  const int status = InChild(
      [] {
        ::raise(SIGHUP);
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(3);
        ::close(ends[0]);
        if (::write(ends[1], "x", 1) != -1 || errno != EPIPE) ::_exit(4);
      },
      [] { ::signal(SIGHUP, SIG_IGN); });  // as under nohup
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zarquex
#endif
