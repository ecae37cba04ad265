// Real git repositories, remotes and servers for tests: commands run synchronously, a git daemon
// and an OpenSSH server on 127.0.0.1, a listener that never answers, and a logging git wrapper
// that records every command line it is given before running the real git.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bb::testing {

inline constexpr char kSystemGit[] = "/usr/bin/git";

struct CommandResult {
  int exit_code = -1;  // -1 when a signal ended it
  std::string output;  // standard output followed by nothing else; stderr goes to `errors`
  std::string errors;
};

struct CommandOptions {
  std::filesystem::path working_directory;  // empty: inherit
  std::vector<std::string> environment;     // "NAME=value" entries added to the test's own
};

// Runs argv[0] (looked up on PATH) to completion. Throws std::runtime_error when it cannot start.
CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options = {});
// Like run_command, but throws with the command's stderr when it does not exit with 0.
std::string must_run(const std::vector<std::string>& argv, const CommandOptions& options = {});

// Writes a file and makes it executable (mode 0755).
void write_executable(const std::filesystem::path& path, std::string_view contents);

// Sets (or, with nothing, unsets) one environment variable of the test process and restores the
// previous state when it goes away. Only for single-threaded stretches of a test.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// --- repositories -------------------------------------------------------------------------------

struct CommitAuthor {
  std::string name = "Test Author";
  std::string email = "author@example.com";
};

// git init with branch "main" and a committer identity in the repository's own configuration.
void make_repository(const std::filesystem::path& path);
// A bare repository with default branch "main".
void make_bare_repository(const std::filesystem::path& path);
// Writes `file` (relative to the repository), commits it and returns the new commit id.
std::string commit_file(const std::filesystem::path& repository, std::string_view file,
                        std::string_view contents, std::string_view message,
                        const CommitAuthor& author = {});
// The full id of a revision.
std::string rev_parse(const std::filesystem::path& repository, std::string_view revision);

// --- processes and ports ------------------------------------------------------------------------

// A process started in its own process group; the whole group is killed when this goes away.
class BackgroundProcess {
 public:
  BackgroundProcess(const std::vector<std::string>& argv, const std::filesystem::path& log_file);
  ~BackgroundProcess();
  BackgroundProcess(const BackgroundProcess&) = delete;
  BackgroundProcess& operator=(const BackgroundProcess&) = delete;

  pid_t pid() const { return pid_; }
  // True while the process has not ended.
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();
// Waits until something accepts connections on 127.0.0.1:port.
bool wait_for_port(int port, std::chrono::milliseconds timeout);
// True while a process with this id exists (zombies count as gone).
bool process_alive(pid_t pid);

// --- servers ------------------------------------------------------------------------------------

// `git daemon` exporting every repository under `base`, reachable as git://127.0.0.1:port/name.
class GitDaemon {
 public:
  explicit GitDaemon(const std::filesystem::path& base);
  int port() const { return port_; }
  std::string url(std::string_view repository_name) const;

 private:
  std::filesystem::path base_;
  int port_ = 0;
  std::optional<BackgroundProcess> process_;
};

// A TCP listener on 127.0.0.1 that completes connections and never sends a byte.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// An OpenSSH server on 127.0.0.1 run as the current user, with its own host key, its own
// configuration and one client key that it accepts. Everything lives under `folder`.
class SshServer {
 public:
  explicit SshServer(const std::filesystem::path& folder);
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  // ssh://user@127.0.0.1:port/<absolute repository path>
  std::string url(const std::filesystem::path& repository) const;
  // The known_hosts line that vouches for this server's host key.
  std::string known_hosts_line() const;
  const std::filesystem::path& client_key() const { return client_key_; }
  // Fills `directory` as a user's SSH folder for this server: a "config" naming the port, user
  // and client key, and a "known_hosts" with the server's key when `trust_host` holds.
  void write_client_directory(const std::filesystem::path& directory, bool trust_host) const;

 private:
  std::filesystem::path folder_;
  std::filesystem::path client_key_;
  std::string host_public_key_;
  std::string user_;
  int port_ = 0;
  std::optional<BackgroundProcess> process_;
};

// --- logging git --------------------------------------------------------------------------------

struct LoggedGitCall {
  std::vector<std::string> arguments;
  // Each watched variable: its value, or nothing when it was unset.
  std::map<std::string, std::optional<std::string>> environment;
};

// Writes an executable script at `path` that appends its arguments and the watched environment
// variables to `log`, then runs `real_git` with the same arguments.
void write_logging_git(const std::filesystem::path& path, const std::filesystem::path& log,
                       const std::vector<std::string>& watched_variables,
                       const std::filesystem::path& real_git = kSystemGit);
std::vector<LoggedGitCall> read_git_log(const std::filesystem::path& log);

}  // namespace bb::testing
