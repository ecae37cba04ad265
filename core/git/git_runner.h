// The one road by which the core runs git: a child in its own process group with fixed
// configuration overrides and environment, both output streams drained under a size cap, a
// wall-clock time limit over the whole run and a shared stop flag.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/result.h"

namespace bb {

// Limits used by the product: every git command, and the version probe of discovery.
inline constexpr std::chrono::milliseconds kGitTimeLimit{std::chrono::seconds(45)};
inline constexpr std::chrono::milliseconds kGitProbeTimeLimit{std::chrono::seconds(5)};
// Per stream; bytes beyond it are read and dropped so that git never blocks on a full pipe.
inline constexpr size_t kGitOutputCap = size_t{64} * 1024 * 1024;

// Ids of the git children that may still own processes. Each id is also the id of the child's
// process group.
class GitChildren {
 public:
  // Runs `start_one` under the set's lock and registers the id it gives. After stop() nothing
  // runs and the answer is false.
  bool start(const std::function<std::optional<pid_t>()>& start_one);
  void erase(pid_t pid);
  // Closes the set for good and sends SIGKILL to the process group of every registered child.
  void stop();
  std::set<pid_t> snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::set<pid_t> pids_;
  bool stopped_ = false;
};

// Copies share the stop flag and the set of children. Build one with make_git_context (or get it
// from discovery): a default-constructed context has neither and cannot run git.
struct GitContext {
  std::filesystem::path executable;
  // The bundle's Contents directory; present only for the in-app git.
  std::optional<std::filesystem::path> bundle_contents;
  // The program that runs git in a process group it ends when this process ends (see
  // group_guard.h), for commands that start programs of their own; without one, git is always
  // started directly and only git itself dies with us.
  std::optional<std::filesystem::path> guard;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  std::shared_ptr<GitChildren> children;
};

// A context with a fresh stop flag, an empty set of children and the group guard, when found.
GitContext make_git_context(std::filesystem::path executable,
                            std::optional<std::filesystem::path> bundle_contents = std::nullopt);

struct GitOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  // True when the child ended through exit, false when a signal ended it.
  bool exited = false;
  // Meaningful only when `exited`.
  uint8_t exit_code = 0;
};

// Whether a git command starts programs of its own. One that talks to a remote does (transport
// helpers, ssh and the shell that runs it, a local remote's upload-pack): it runs under the
// group guard, which ends all of them with this process however this process ends. One that
// only reads the repository starts nothing: the core's reads need refs, configuration and
// commits, which even a partial clone holds, so git never fetches lazily for them. Such a
// command runs as the direct child, which the parent-death signal already ties to this
// process, and is spared the guard's start (more than a third of a short command's time).
enum class GitReach { local, remote };

// Runs git once. `working_directory` is passed with -C after the front end allowed it;
// `ssh_command` becomes GIT_SSH_COMMAND. A non-zero exit is not an error here: the caller reads
// `exited` and `exit_code`. Errors are message keys (stopped, access refused, spawn failure,
// time limit, too much output, wait failure).
Result<GitOutput> run_git(const GitContext& context,
                          const std::optional<std::string>& working_directory,
                          const std::vector<std::string>& arguments,
                          const std::optional<std::string>& ssh_command,
                          std::chrono::milliseconds time_limit, GitReach reach = GitReach::remote);

// run_git of a local read (GitReach::local) without an SSH command; success is exit status 0 and
// yields stdout. Any other exit is turned into the message that classify_git_failure gives for
// stderr.
Result<std::string> run_git_stdout(const GitContext& context,
                                   const std::optional<std::string>& working_directory,
                                   const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds time_limit = kGitTimeLimit);

// Receives git's standard output piece by piece, as it arrives.
using OutputSink = std::function<void(std::string_view)>;

// run_git_stdout (a local read) for output of any length: standard output goes to `sink` as it
// arrives and is not kept, so the memory used is whatever the sink keeps (the size cap applies
// to stderr only).
Status run_git_streaming(const GitContext& context, const std::optional<std::string>& working_directory,
                         const std::vector<std::string>& arguments, const OutputSink& sink,
                         std::chrono::milliseconds time_limit = kGitTimeLimit);

// Shutdown: sets the stop flag, then kills the process group of every running child. Each
// invocation still running then ends at its next wait turn with the stopped message.
void stop_all_git(const GitContext& context);

}  // namespace bb
