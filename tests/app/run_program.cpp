/*
 * Runs a program as a child process and gathers its output and how it ended. RunProgram forks,
 * wires the child's standard streams, reads both pipes until they close and only then waits for
 * the exit status. TProgramSandbox lays out a bin and a work directory, copies the program in and
 * starts it through RunProgram.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace zarquex::testing {

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      TRunAs as, TStdout stdoutTo) {
  TRunResult result;
  // Looked up before the fork: the child should only make system calls.
  const bool dropRoot = as == TRunAs::Unprivileged && ::geteuid() == 0;
  // These ids stay in use when root is to be dropped but the system has no user "nobody".
  uid_t uid = 65534;
  gid_t gid = 65534;
  if (const passwd* nobody = dropRoot ? ::getpwnam("nobody") : nullptr) {
    uid = nobody->pw_uid;
    gid = nobody->pw_gid;
  }
  const int execFailed = as == TRunAs::Unprivileged ? kCannotRunUnprivileged : 127;
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return result;
  pid_t pid = ::fork();
  if (pid == 0) {
    // Groups and group id go first: once setuid has given up root, changing them is no longer
    // permitted.
    if (dropRoot && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
      ::_exit(kCannotRunUnprivileged);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (stdoutTo == TStdout::Closed) ::close(1);
    ::close(err[0]);
    ::close(out[1]);
    ::close(err[1]);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) ::dup2(devnull, 0);
    // Entered after the change of user, so `cwd` is checked against that user's permissions.
    if (::chdir(cwd.c_str()) != 0) ::_exit(as == TRunAs::Unprivileged ? kCannotRunUnprivileged : 126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(execFailed);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (stdoutTo == TStdout::ReaderGone) {
    // Closed before the program can write: each write then fails with
    // EPIPE, or SIGPIPE ends the program.
    ::close(out[0]);
    // poll ignores a negative descriptor, so this slot stays idle and `open` counts stderr alone.
    out[0] = -1;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = out[0] >= 0 ? 2 : 1;
  // Both pipes are drained together; reading one to its end first could leave the program blocked
  // on the other once that is full.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program ended by signal 13 gives Status -1 and Signal 13.
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return result;
}

TProgramSandbox::TProgramSandbox() {
  std::filesystem::create_directories(Bin());
  std::filesystem::create_directories(Work());
  program_ = (Bin() / "zarquex").string();
  std::filesystem::copy_file(ZARQUEX_BINARY, program_);
}

TRunResult TProgramSandbox::Run(const std::vector<std::string>& args, TRunAs as, TStdout out) const {
  return RunProgram(program_, args, Work().string(), as, out);
}

}  // namespace zarquex::testing
