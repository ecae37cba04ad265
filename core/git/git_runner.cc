#include "core/git/git_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/git/git_failure.h"
#include "core/git/git_messages.h"
#include "core/state/sized_thread.h"
#include "core/git/spawn_failure.h"
#include "core/state/unique_fd.h"
#include "frontend/bridge.h"

extern char** environ;

namespace bb {
namespace {

constexpr size_t kReadChunk = 8192;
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

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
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

std::expected<Pipe, SpawnError> make_pipe() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Starts the child as the leader of a new process group, stdin from /dev/null and the two
// output streams into the given pipes.
std::expected<pid_t, SpawnError> spawn_child(const std::string& program, std::vector<std::string>& argv,
                                             std::vector<std::string>& environment, int stdout_fd,
                                             int stderr_fd) {
  SpawnSetup setup;
  sigset_t empty_mask;
  sigemptyset(&empty_mask);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  // A parent that ignores SIGPIPE or blocks signals must not pass that on to git and ssh.
  sigaddset(&default_signals, SIGPIPE);
  int status = posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (status == 0) status = posix_spawn_file_actions_adddup2(&setup.actions_, stdout_fd, STDOUT_FILENO);
  if (status == 0) status = posix_spawn_file_actions_adddup2(&setup.actions_, stderr_fd, STDERR_FILENO);
  if (status == 0) {
    status = posix_spawnattr_setflags(
        &setup.attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (status == 0) status = posix_spawnattr_setpgroup(&setup.attributes_, 0);
  if (status == 0) status = posix_spawnattr_setsigmask(&setup.attributes_, &empty_mask);
  if (status == 0) status = posix_spawnattr_setsigdefault(&setup.attributes_, &default_signals);
  if (status != 0) return std::unexpected(os_error(status));

  std::vector<char*> argument_pointers = pointers_to(argv);
  std::vector<char*> environment_pointers = pointers_to(environment);
  pid_t pid = -1;
  status = posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                       argument_pointers.data(), environment_pointers.data());
  if (status != 0) return std::unexpected(os_error(status));
  return pid;
}

// A registered child. Going away kills its process group, reaps it when nobody has yet and
// removes it from the shared set, so no path leaves a git behind.
class RegisteredChild {
 public:
  RegisteredChild(pid_t pid, GitChildren& children) : pid_(pid), children_(children) {
    children_.insert(pid_);
  }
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
  std::string bytes;
  // Set when bytes were dropped at the cap or a read failed.
  bool overflow = false;
};

void drain(UniqueFd& fd, StreamCapture& capture) {
  char chunk[kReadChunk];
  try {
    for (;;) {
      ssize_t count = ::read(fd.get(), chunk, sizeof chunk);
      if (count == 0) break;
      if (count < 0) {
        if (errno == EINTR) continue;
        capture.overflow = true;
        break;
      }
      size_t length = static_cast<size_t>(count);
      size_t kept = std::min(length, kGitOutputCap - capture.bytes.size());
      capture.bytes.append(chunk, kept);
      if (kept < length) capture.overflow = true;
    }
  } catch (const std::bad_alloc&) {
    capture.overflow = true;
  }
  fd.reset();
}

// Waits one turn of the loop, or less when the child ends first: a process descriptor becomes
// readable when its process exits, so short git commands are not held up by the turn.
void wait_one_turn(const UniqueFd& child_descriptor) {
  if (child_descriptor.get() >= 0) {
    pollfd watched{child_descriptor.get(), POLLIN, 0};
    int milliseconds = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kWaitTurn).count());
    if (::poll(&watched, 1, milliseconds) >= 0 || errno != EINTR) return;
  }
  timespec request{0, static_cast<long>(kWaitTurn.count())};
  timespec remaining{};
  while (::nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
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

WaitOutcome wait_for_child(const GitContext& context, RegisteredChild& child,
                           std::chrono::milliseconds time_limit) {
  WaitOutcome outcome;
  const auto started = std::chrono::steady_clock::now();
  const UniqueFd child_descriptor = open_process_descriptor(child.pid());
  for (;;) {
    pid_t waited = ::waitpid(child.pid(), &outcome.status, WNOHANG);
    if (waited == child.pid()) {
      child.mark_reaped();
      return outcome;
    }
    if (waited < 0) {
      if (errno == EINTR) continue;
      outcome.wait_failed = true;
      child.kill_and_reap();
      return outcome;
    }
    if (std::chrono::steady_clock::now() - started >= time_limit || is_stopped(context)) {
      outcome.timed_out = true;
      child.kill_and_reap();
      return outcome;
    }
    wait_one_turn(child_descriptor);
  }
}

}  // namespace

void GitChildren::insert(pid_t pid) {
  std::lock_guard lock(mutex_);
  pids_.insert(pid);
}

void GitChildren::erase(pid_t pid) {
  std::lock_guard lock(mutex_);
  pids_.erase(pid);
}

void GitChildren::kill_all() const {
  std::lock_guard lock(mutex_);
  for (pid_t pid : pids_) ::kill(-pid, SIGKILL);
}

std::set<pid_t> GitChildren::snapshot() const {
  std::lock_guard lock(mutex_);
  return pids_;
}

GitContext make_git_context(std::filesystem::path executable,
                            std::optional<std::filesystem::path> bundle_contents) {
  return GitContext{std::move(executable), std::move(bundle_contents),
                    std::make_shared<std::atomic<bool>>(false), std::make_shared<GitChildren>()};
}

void stop_all_git(const GitContext& context) {
  if (context.stop_flag) context.stop_flag->store(true, std::memory_order_release);
  if (context.children) context.children->kill_all();
}

Result<GitOutput> run_git(const GitContext& context,
                          const std::optional<std::string>& working_directory,
                          const std::vector<std::string>& arguments,
                          const std::optional<std::string>& ssh_command,
                          std::chrono::milliseconds time_limit) {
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
  auto pid = spawn_child(program, argv, environment, stdout_pipe->write_end.get(),
                         stderr_pipe->write_end.get());
  stdout_pipe->write_end.reset();
  stderr_pipe->write_end.reset();
  if (!pid) return report_spawn_failure(pid.error());

  StreamCapture out;
  StreamCapture err;
  // Declared before the child so that, on any early exit, the group dies before the joins.
  std::optional<SizedThread> out_reader;
  std::optional<SizedThread> err_reader;
  RegisteredChild child(*pid, *context.children);
  if (is_stopped(context)) child.kill_group();

  auto start_reader = [](std::optional<SizedThread>& reader, UniqueFd& fd, StreamCapture& capture) {
    reader.emplace([&fd, &capture] { drain(fd, capture); });
    if (!reader->started()) {
      capture.overflow = true;
      fd.reset();
    }
  };
  start_reader(out_reader, stdout_pipe->read_end, out);
  start_reader(err_reader, stderr_pipe->read_end, err);

  WaitOutcome outcome = wait_for_child(context, child, time_limit);
  child.release();
  out_reader->join();
  err_reader->join();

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

Result<std::string> run_git_stdout(const GitContext& context,
                                   const std::optional<std::string>& working_directory,
                                   const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds time_limit) {
  auto output = run_git(context, working_directory, arguments, std::nullopt, time_limit);
  if (!output) return fail(output.error());
  if (output->exited && output->exit_code == 0) return std::move(output->stdout_bytes);
  return fail(classify_git_failure(output->stderr_bytes));
}

}  // namespace bb
