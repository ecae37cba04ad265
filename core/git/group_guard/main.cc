// brookbell-git-guard GIT ARGUMENTS...
//
// Runs one git command and holds its process group, so that nothing git starts (its remote
// helpers, ssh, the shell that runs an ssh command) outlives the program that asked for it.
// The program starts this guard as the leader of a new process group with a parent-death signal
// set to SIGTERM, and with descriptor 3 open for one report. The guard starts git in the same
// group and then:
//   - writes git's exec errno to descriptor 3 when git cannot be started (nothing when it can),
//     and closes it, so that the program reports a failed start as before;
//   - on SIGTERM, SIGINT or SIGHUP (the program died, or someone ends the group) sends SIGKILL
//     to the whole group, itself included;
//   - when git ends, ends the same way: git's exit status, or death by git's signal.
// Only plain system calls: the guard runs once per fetch or listing and must start fast.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kReportFd = 3;
constexpr int kCannotRun = 127;

bool write_all(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// 0 when git's exec succeeded (the pipe closed on exec), else its errno.
int exec_error_from(int fd) {
  int error = 0;
  size_t got = 0;
  while (got < sizeof error) {
    ssize_t count = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  return got == sizeof error ? error : 0;
}

[[noreturn]] void end_like(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  const int signal_number = WTERMSIG(status);
  // Die of the same signal, so the program reads the same wait status it would read from git,
  // without leaving a core file of the guard behind.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  sigset_t watched;
  sigemptyset(&watched);
  sigaddset(&watched, SIGCHLD);
  sigaddset(&watched, SIGTERM);
  sigaddset(&watched, SIGINT);
  sigaddset(&watched, SIGHUP);
  sigset_t original;
  ::sigprocmask(SIG_BLOCK, &watched, &original);
  // A report the program no longer reads must not end the guard before it ends the group.
  ::signal(SIGPIPE, SIG_IGN);

  const bool can_report = ::fcntl(kReportFd, F_SETFD, FD_CLOEXEC) == 0;
  // Ending the group is the guard's whole purpose: it must lead a group of its own, not share
  // the group of whoever started it.
  auto report = [&](int error) {
    if (can_report) {
      if (error != 0) write_all(kReportFd, &error, sizeof error);
      ::close(kReportFd);
    }
  };
  if (argc < 2 || ::getpgrp() != ::getpid()) {
    report(EINVAL);
    return kCannotRun;
  }

  int exec_pipe[2];
  if (::pipe2(exec_pipe, O_CLOEXEC) != 0) {
    report(errno);
    return kCannotRun;
  }
  const pid_t guard = ::getpid();
  // vfork: the guard stays suspended until git's exec, which spares a copy of its memory. The
  // child touches no memory of the guard's until then: only system calls and its own locals.
  const pid_t git = ::vfork();
  if (git < 0) {
    report(errno);
    return kCannotRun;
  }
  if (git == 0) {
    ::close(exec_pipe[0]);
    // Should the guard itself be killed alone, git goes too.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (::getppid() != guard) ::_exit(kCannotRun);
    ::signal(SIGPIPE, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &original, nullptr);
    ::execv(argv[1], argv + 1);
    const int error = errno;
    write_all(exec_pipe[1], &error, sizeof error);
    ::_exit(kCannotRun);
  }
  ::close(exec_pipe[1]);
  const int exec_error = exec_error_from(exec_pipe[0]);
  ::close(exec_pipe[0]);
  report(exec_error);
  if (exec_error != 0) {
    while (::waitpid(git, nullptr, 0) < 0 && errno == EINTR) {
    }
    return kCannotRun;
  }

  for (;;) {
    siginfo_t info;
    if (::sigwaitinfo(&watched, &info) < 0) continue;
    if (info.si_signo != SIGCHLD) {
      ::kill(0, SIGKILL);
      continue;
    }
    int status = 0;
    const pid_t ended = ::waitpid(git, &status, WNOHANG);
    if (ended == git) end_like(status);
    if (ended < 0 && errno == ECHILD) ::_exit(kCannotRun);
  }
}
