#include "core/git/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace bb {
namespace {

// The child runs on this stack, sharing the parent's memory until it calls exec: clone with
// CLONE_VM | CLONE_VFORK keeps a large parent from paying for a copy of its page tables. The
// parent is suspended meanwhile, so one stack per start is enough.
constexpr size_t kChildStackSize = 64 * 1024;

// The kernel's own rt_sigaction record; the child sets nothing but SIG_DFL with it.
struct KernelSignalAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};
constexpr size_t kKernelSignalSetSize = sizeof(uint64_t);
constexpr int kHighestSignal = 64;
// Where the guard finds its report descriptor.
constexpr int kGuardReportFd = 3;
// The guard answers within a fork and an exec; one that never answers is waited for by the
// caller's time limit instead.
constexpr int kGuardReportWaitMs = 5000;

struct ChildSetup {
  const char* program;
  char* const* argv;
  char* const* environment;
  int stdout_fd;
  int stderr_fd;
  // -1 unless the child is the guard.
  int report_fd;
  int parent_death_signal;
  pid_t parent;
  // Bit n-1 stands for signal n: signals that must be back at their default before the child
  // unblocks signals, because a handler of the parent would otherwise run in shared memory.
  uint64_t reset_to_default;
  int error;
};

// Everything the child does is a plain system call: it shares the parent's memory and thread
// storage, so no library state may be touched and no sanitizer hook may run here.
__attribute__((no_sanitize("address", "undefined"))) long child_fail(ChildSetup* setup) {
  setup->error = errno;
  return syscall(SYS_exit, 127);
}

__attribute__((no_sanitize("address", "undefined"))) bool move_descriptor(int fd, int target) {
  if (fd == target) return syscall(SYS_fcntl, fd, F_SETFD, 0) == 0;
  return syscall(SYS_dup3, fd, target, 0) == target;
}

__attribute__((no_sanitize("address", "undefined"))) int child_main(void* raw) {
  auto* setup = static_cast<ChildSetup*>(raw);
  const KernelSignalAction default_action{SIG_DFL, 0, nullptr, 0};
  for (int number = 1; number <= kHighestSignal; ++number) {
    if ((setup->reset_to_default >> (number - 1)) & 1U) {
      syscall(SYS_rt_sigaction, number, &default_action, nullptr, kKernelSignalSetSize);
    }
  }
  if (syscall(SYS_setpgid, 0, 0) != 0) return static_cast<int>(child_fail(setup));
  // The kill arrives when the thread that started the child ends; the caller reaps the child
  // before that. A parent that died before this line is caught by the check after it.
  if (syscall(SYS_prctl, PR_SET_PDEATHSIG, setup->parent_death_signal, 0, 0, 0) != 0) {
    return static_cast<int>(child_fail(setup));
  }
  if (syscall(SYS_getppid) != setup->parent) {
    errno = ESRCH;
    return static_cast<int>(child_fail(setup));
  }
  long null_fd = syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0 || !move_descriptor(static_cast<int>(null_fd), STDIN_FILENO) ||
      !move_descriptor(setup->stdout_fd, STDOUT_FILENO) || !move_descriptor(setup->stderr_fd, STDERR_FILENO) ||
      (setup->report_fd >= 0 && !move_descriptor(setup->report_fd, kGuardReportFd))) {
    return static_cast<int>(child_fail(setup));
  }
  const uint64_t no_signals = 0;
  syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, kKernelSignalSetSize);
  syscall(SYS_execve, setup->program, setup->argv, setup->environment);
  return static_cast<int>(child_fail(setup));
}

// Signals with a handler here, and SIGPIPE, which the program ignores but git and ssh need.
uint64_t signals_to_reset() {
  uint64_t mask = uint64_t{1} << (SIGPIPE - 1);
  for (int number = 1; number <= kHighestSignal && number < NSIG; ++number) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0) continue;
    bool has_handler = (current.sa_flags & SA_SIGINFO) != 0 ||
                       (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN);
    if (has_handler) mask |= uint64_t{1} << (number - 1);
  }
  return mask;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

int guard_started_git(StartedChild& child) {
  if (!child.guard_report.valid()) return 0;
  const int fd = child.guard_report.get();
  int error = 0;
  size_t got = 0;
  while (got < sizeof error) {
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, kGuardReportWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    ssize_t count = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    got += static_cast<size_t>(count);
  }
  child.guard_report.reset();
  return got == sizeof error ? error : 0;
}

std::expected<StartedChild, int> start_child(ChildCommand& command) {
  std::vector<char*> argv = pointers_to(command.argv);
  std::vector<char*> environment = pointers_to(command.environment);
  UniqueFd report_read;
  UniqueFd report_write;
  if (command.guard) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(errno);
    report_read = UniqueFd(fds[0]);
    // Above descriptor 3, so that the child's moves onto 1, 2 and 3 cannot overwrite it first.
    report_write = UniqueFd(fcntl(fds[1], F_DUPFD_CLOEXEC, kGuardReportFd + 1));
    ::close(fds[1]);
    if (!report_write.valid()) return std::unexpected(errno);
  }
  ChildSetup setup{command.program.c_str(),
                   argv.data(),
                   environment.data(),
                   command.stdout_fd,
                   command.stderr_fd,
                   report_write.get(),
                   command.guard ? SIGTERM : SIGKILL,
                   getpid(),
                   signals_to_reset(),
                   0};
  auto stack = std::make_unique<char[]>(kChildStackSize);
  auto stack_top = reinterpret_cast<uintptr_t>(stack.get() + kChildStackSize) & ~uintptr_t{15};

  // No signal may reach the child before its handlers are back at the default.
  sigset_t all_signals;
  sigset_t previous;
  sigfillset(&all_signals);
  pthread_sigmask(SIG_SETMASK, &all_signals, &previous);
  pid_t pid = clone(&child_main, reinterpret_cast<void*>(stack_top), CLONE_VM | CLONE_VFORK | SIGCHLD, &setup);
  int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);

  if (pid < 0) return std::unexpected(clone_error);
  if (setup.error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(setup.error);
  }
  return StartedChild{pid, std::move(report_read)};
}

}  // namespace bb
