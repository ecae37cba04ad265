// Real git repositories for tests: commands run synchronously, repositories and commits, an
// in-app git bundle, and a logging git wrapper that records every command line it is given before
// running the real git. The servers (git daemon, sshd, a silent listener) are in git_servers.h.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/git_servers.h"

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

// Lays out an application bundle under `app` with an in-app git: Contents/MacOS (empty: the
// caller puts "git" there), Contents/Helpers linking every program of the system git's exec
// path, and an empty Contents/Resources/empty-templates. Returns the Contents directory.
std::filesystem::path make_in_app_bundle(const std::filesystem::path& app);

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
