#include "core/git/git_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/git/child_process.h"
#include "core/git/git_failure.h"
#include "core/git/git_messages.h"
#include "core/git/group_guard.h"
#include "core/git/spawn_failure.h"
#include "core/state/unique_fd.h"
#include "frontend/bridge.h"

extern char** environ;

namespace bb {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr std::chrono::nanoseconds kWaitTurn = std::chrono::milliseconds(30);

// Variables that would point git at another repository than the one given with -C.
constexpr std::string_view kRemovedVariables[] = {
    "GIT_DIR",           "GIT_WORK_TREE",
    "GIT_COMMON_DIR",    "GIT_INDEX_FILE",
    "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_NAMESPACE",
};

constexpr const char* kFixedOptions[] = {
    "-c", "core.askpass=/usr/bin/false", "-c", "gc.auto=0",
    "-c", "maintenance.auto=false",      "-c", "core.quotePath=false",
};

bool is_stopped(const GitContext& context) {
  return context.stop_flag && context.stop_flag->load(std::memory_order_acquire);
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::string_view variable_name(std::string_view entry) {
  return entry.substr(0, std::min(entry.find('='), entry.size()));
}

std::vector<std::string> child_environment(const GitContext& context,
                                           const std::optional<std::string>& ssh_command) {
  std::vector<std::pair<std::string, std::string>> overrides;
  if (context.bundle_contents) {
    overrides.emplace_back("GIT_CONFIG_NOSYSTEM", "1");
    overrides.emplace_back("GIT_EXEC_PATH", (*context.bundle_contents / "Helpers").string());
    overrides.emplace_back("GIT_TEMPLATE_DIR",
                           (*context.bundle_contents / "Resources/empty-templates").string());
  }
  overrides.emplace_back("GIT_TERMINAL_PROMPT", "0");
  overrides.emplace_back("GCM_INTERACTIVE", "never");
  overrides.emplace_back("SSH_ASKPASS", "/usr/bin/false");
  overrides.emplace_back("SSH_ASKPASS_REQUIRE", "never");
  overrides.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  overrides.emplace_back("GIT_NO_REPLACE_OBJECTS", "1");
  overrides.emplace_back("LC_ALL", "C");
  // Git flushes its output after every record when it writes into a pipe; for a rev-list of
  // hundreds of thousands of commits that doubles the run time. Block buffering is enough here.
  overrides.emplace_back("GIT_FLUSH", "0");
  if (ssh_command) overrides.emplace_back("GIT_SSH_COMMAND", *ssh_command);

  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view name = variable_name(*entry);
    bool replaced = std::ranges::find(kRemovedVariables, name) != std::end(kRemovedVariables) ||
                    std::ranges::any_of(overrides, [&](const auto& item) { return item.first == name; });
    if (!replaced) environment.emplace_back(*entry);
  }
  for (const auto& [name, value] : overrides) environment.push_back(name + "=" + value);
  return environment;
}

struct SpawnError {
  std::string_view kind;
  std::optional<int> error_number;
};

SpawnError os_error(int error_number) { return {spawn_error_kind(error_number), error_number}; }

struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
};

// Moves a descriptor that landed on 0, 1 or 2 (the program was started with those closed) out
// of the way, so that the child's own redirections cannot overwrite it.
UniqueFd above_standard_streams(UniqueFd fd) {
  if (fd.get() > STDERR_FILENO) return fd;
  return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

std::expected<Pipe, SpawnError> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  Pipe pipe{above_standard_streams(UniqueFd(fds[0])), above_standard_streams(UniqueFd(fds[1]))};
  if (!pipe.read_end.valid() || !pipe.write_end.valid()) return std::unexpected(os_error(EMFILE));
  // The parent never blocks on a read: one loop watches both streams, the child and the clock.
  if (fcntl(pipe.read_end.get(), F_SETFL, O_NONBLOCK) != 0) return std::unexpected(os_error(errno));
  return pipe;
}

// A registered child. Going away kills its process group, reaps it when nobody has yet and
// removes it from the shared set, so no path leaves a git behind.
class RegisteredChild {
 public:
  RegisteredChild(pid_t pid, GitChildren& children) : pid_(pid), children_(children) {}
  ~RegisteredChild() { release(); }
  RegisteredChild(const RegisteredChild&) = delete;
  RegisteredChild& operator=(const RegisteredChild&) = delete;

  pid_t pid() const { return pid_; }
  void kill_group() const { ::kill(-pid_, SIGKILL); }
  void mark_reaped() { reaped_ = true; }
  void kill_and_reap() {
    kill_group();
    if (reaped_) return;
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  // The final sweep: whatever git left running in its group ends here.
  void release() {
    if (released_) return;
    kill_and_reap();
    children_.erase(pid_);
    released_ = true;
  }

 private:
  pid_t pid_;
  GitChildren& children_;
  bool reaped_ = false;
  bool released_ = false;
};

struct StreamCapture {
  UniqueFd fd;
  std::string bytes;
  // Set when bytes were dropped at the cap or a read failed.
  bool overflow = false;
  // When set, the bytes go here instead of into `bytes`, without a cap.
  const OutputSink* sink = nullptr;
};

// Takes what the pipe holds now; closes the descriptor at end of file or on an error.
void read_available(StreamCapture& capture) {
  char chunk[kReadChunk];
  for (;;) {
    ssize_t count = ::read(capture.fd.get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (count <= 0) {
      if (count < 0) capture.overflow = true;
      capture.fd.reset();
      return;
    }
    size_t length = static_cast<size_t>(count);
    if (capture.sink != nullptr) {
      (*capture.sink)(std::string_view(chunk, length));
      return;
    }
    size_t kept = std::min(length, kGitOutputCap - capture.bytes.size());
    try {
      capture.bytes.append(chunk, kept);
    } catch (const std::bad_alloc&) {
      kept = 0;
    }
    if (kept < length) capture.overflow = true;
    // One chunk per turn and stream: a child that writes without pause cannot hold the loop
    // away from the clock and the other stream.
    return;
  }
}

UniqueFd open_process_descriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd(-1);
#endif
}

struct WaitOutcome {
  int status = 0;
  bool timed_out = false;
  bool wait_failed = false;
};

// Drains both streams until the child has ended and both reached end of file. The time limit
// bounds all of it: a helper that left git's process group (setsid) can hold a pipe open long
// after git ended, and is simply no longer waited for. When git itself ends, its group goes
// with it, so what stays behind in the group cannot hold the pipes open either.
WaitOutcome wait_for_child(const GitContext& context, RegisteredChild& child, StreamCapture& out,
                           StreamCapture& err, std::chrono::milliseconds time_limit) {
  WaitOutcome outcome;
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  UniqueFd child_descriptor = open_process_descriptor(child.pid());
  bool child_ended = false;
  for (;;) {
    if (!child_ended) {
      pid_t waited = ::waitpid(child.pid(), &outcome.status, WNOHANG);
      if (waited == child.pid()) {
        child.mark_reaped();
        child.kill_group();
        child_ended = true;
        child_descriptor.reset();
      } else if (waited < 0 && errno != EINTR) {
        outcome.wait_failed = true;
        child.kill_and_reap();
        return outcome;
      }
    }
    if (child_ended && !out.fd.valid() && !err.fd.valid()) return outcome;
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || is_stopped(context)) {
      outcome.timed_out = true;
      child.kill_and_reap();
      return outcome;
    }

    pollfd watched[3];
    nfds_t count = 0;
    for (StreamCapture* capture : {&out, &err}) {
      if (capture->fd.valid()) watched[count++] = {capture->fd.get(), POLLIN, 0};
    }
    if (child_descriptor.valid()) watched[count++] = {child_descriptor.get(), POLLIN, 0};
    auto turn = std::min<std::chrono::nanoseconds>(kWaitTurn, deadline - now);
    int milliseconds = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(turn).count());
    if (::poll(watched, count, milliseconds) < 0 && errno != EINTR) {
      // Nothing to wait on in poll: fall back to plain turns.
      timespec request{0, static_cast<long>(kWaitTurn.count())};
      ::nanosleep(&request, nullptr);
    }
    for (StreamCapture* capture : {&out, &err}) {
      if (capture->fd.valid()) read_available(*capture);
    }
  }
}

}  // namespace

bool GitChildren::start(const std::function<std::optional<pid_t>()>& start_one) {
  std::lock_guard lock(mutex_);
  if (stopped_) return false;
  std::optional<pid_t> pid = start_one();
  if (pid) pids_.insert(*pid);
  return true;
}

void GitChildren::erase(pid_t pid) {
  std::lock_guard lock(mutex_);
  pids_.erase(pid);
}

void GitChildren::stop() {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  for (pid_t pid : pids_) ::kill(-pid, SIGKILL);
}

std::set<pid_t> GitChildren::snapshot() const {
  std::lock_guard lock(mutex_);
  return pids_;
}

GitContext make_git_context(std::filesystem::path executable,
                            std::optional<std::filesystem::path> bundle_contents) {
  return GitContext{std::move(executable), std::move(bundle_contents), group_guard_program(),
                    std::make_shared<std::atomic<bool>>(false), std::make_shared<GitChildren>()};
}

void stop_all_git(const GitContext& context) {
  if (context.stop_flag) context.stop_flag->store(true, std::memory_order_release);
  if (context.children) context.children->stop();
}

namespace {

Result<GitOutput> run_git_with(const GitContext& context, const std::optional<std::string>& working_directory,
                               const std::vector<std::string>& arguments,
                               const std::optional<std::string>& ssh_command, std::chrono::milliseconds time_limit,
                               GitReach reach, const OutputSink* stdout_sink) {
  if (is_stopped(context)) return fail(kMsgGitStopped);
  if (working_directory &&
      (has_nul(*working_directory) || bbl_repository_access(working_directory->c_str()) == 0)) {
    return fail(kMsgRepositoryUnreadable);
  }

  const std::string program = context.executable.string();
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), std::begin(kFixedOptions), std::end(kFixedOptions));
  if (working_directory) {
    argv.emplace_back("-C");
    argv.push_back(*working_directory);
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = child_environment(context, ssh_command);

  auto report_spawn_failure = [](const SpawnError& error) {
    if (std::getenv("BBL_DIAGNOSTICS") != nullptr) {
      std::string line = spawn_failure_line(error.kind, error.error_number);
      std::fwrite(line.data(), 1, line.size(), stderr);
      std::fflush(stderr);
    }
    return fail(kMsgGitSpawnFailed);
  };
  if (std::ranges::any_of(argv, has_nul) || std::ranges::any_of(environment, has_nul)) {
    return report_spawn_failure({"InvalidInput", std::nullopt});
  }
  auto stdout_pipe = make_pipe();
  if (!stdout_pipe) return report_spawn_failure(stdout_pipe.error());
  auto stderr_pipe = make_pipe();
  if (!stderr_pipe) return report_spawn_failure(stderr_pipe.error());
  ChildCommand command{program, std::move(argv), std::move(environment), stdout_pipe->write_end.get(),
                       stderr_pipe->write_end.get()};
  if (context.guard && reach == GitReach::remote) {
    command.program = context.guard->string();
    command.argv.insert(command.argv.begin(), command.program);
    command.guard = true;
  }
  std::expected<StartedChild, int> started = std::unexpected(0);
  // Starting and registering happen under the lock that a stop takes to kill every child, so a
  // child is either killed by the stop or never started.
  bool accepted = context.children->start([&]() -> std::optional<pid_t> {
    started = start_child(command);
    if (!started) return std::nullopt;
    return started->pid;
  });
  stdout_pipe->write_end.reset();
  stderr_pipe->write_end.reset();
  if (!accepted) return fail(kMsgGitStopped);
  if (!started) return report_spawn_failure(os_error(started.error()));

  RegisteredChild child(started->pid, *context.children);
  // Outside the lock: a stop meanwhile kills the guard's group, and the wait below sees it.
  if (int error = guard_started_git(*started); error != 0) {
    child.release();
    return report_spawn_failure(os_error(error));
  }
  StreamCapture out{std::move(stdout_pipe->read_end), {}, false, stdout_sink};
  StreamCapture err{std::move(stderr_pipe->read_end), {}, false, nullptr};
  WaitOutcome outcome = wait_for_child(context, child, out, err, time_limit);
  child.release();
  out.fd.reset();
  err.fd.reset();

  if (is_stopped(context)) return fail(kMsgGitStopped);
  if (outcome.timed_out) return fail(kMsgGitTimedOut);
  if (out.overflow || err.overflow) return fail(kMsgGitOutputTooLarge);
  if (outcome.wait_failed) return fail(kMsgGitWaitFailed);
  GitOutput output;
  output.stdout_bytes = std::move(out.bytes);
  output.stderr_bytes = std::move(err.bytes);
  output.exited = WIFEXITED(outcome.status);
  output.exit_code = static_cast<uint8_t>((outcome.status >> 8) & 0xff);
  return output;
}

}  // namespace

Result<GitOutput> run_git(const GitContext& context, const std::optional<std::string>& working_directory,
                          const std::vector<std::string>& arguments, const std::optional<std::string>& ssh_command,
                          std::chrono::milliseconds time_limit, GitReach reach) {
  return run_git_with(context, working_directory, arguments, ssh_command, time_limit, reach, nullptr);
}

Result<std::string> run_git_stdout(const GitContext& context,
                                   const std::optional<std::string>& working_directory,
                                   const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds time_limit) {
  auto output = run_git(context, working_directory, arguments, std::nullopt, time_limit, GitReach::local);
  if (!output) return fail(output.error());
  if (output->exited && output->exit_code == 0) return std::move(output->stdout_bytes);
  return fail(classify_git_failure(output->stderr_bytes));
}

Status run_git_streaming(const GitContext& context, const std::optional<std::string>& working_directory,
                         const std::vector<std::string>& arguments, const OutputSink& sink,
                         std::chrono::milliseconds time_limit) {
  auto output = run_git_with(context, working_directory, arguments, std::nullopt, time_limit, GitReach::local, &sink);
  if (!output) return fail(output.error());
  if (output->exited && output->exit_code == 0) return {};
  return fail(classify_git_failure(output->stderr_bytes));
}

}  // namespace bb
