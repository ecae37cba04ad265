/*
 * Runs programs directly, without a shell, and builds git repositories and a logging git wrapper
 * on top of that. run_command reports how a program ended, and must_run turns a nonzero result
 * into an exception, so a failed setup step stops the test where it happened. write_logging_git
 * and read_git_log are two halves of one log format: a change to the separators in one must be
 * made in the other.
 */
#include "tests/support/git_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "tests/support/spawn_arguments.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace bb::testing {
namespace {

// Names are compared up to the first '=', so an addition "TZ=UTC" drops an inherited "TZ=..."
// entry. Leaving both in would make the result depend on which one the program reads first.
std::vector<std::string> environment_with(const std::vector<std::string>& additions) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text = *entry;
    std::string_view name = text.substr(0, text.find('='));
    bool overridden = false;
    for (const std::string& addition : additions) {
      overridden = overridden || std::string_view(addition).substr(0, addition.find('=')) == name;
    }
    if (!overridden) environment.emplace_back(text);
  }
  environment.insert(environment.end(), additions.begin(), additions.end());
  return environment;
}

std::string describe(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& argument : argv) text += (text.empty() ? "" : " ") + argument;
  return text;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string shell_single_quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}


}  // namespace

// argv must hold at least the program. Its standard input is /dev/null, so a program that asks for
// input gets end of file instead of hanging the test.
CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the original descriptors out of the child; the copies that dup2 makes at 1
  // and 2 lack the flag and survive.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (!options.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());
  }
  // posix_spawnp wants writable char pointers, hence the copies, which must stay alive until the
  // call returns.
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = environment_with(options.environment);
  std::vector<char*> argument_pointers = pointers_to(arguments);
  std::vector<char*> environment_pointers = pointers_to(environment);
  pid_t pid = -1;
  int status = posix_spawnp(&pid, arguments[0].c_str(), &actions, nullptr, argument_pointers.data(),
                            environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process held the write ends, the reads below would never see end of file and the
  // loop would not finish.
  close(out[1]);
  close(err[1]);
  if (status != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + describe(argv) + ": " + std::strerror(status));
  }
  CommandResult result;
  set_nonblocking(out[0]);
  set_nonblocking(err[0]);
  // Both pipes are drained together, because a child blocked on a full error pipe would never
  // finish its output.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open_streams = 2;
  while (open_streams > 0) {
    // After EINTR the revents may be left from the previous round. The descriptors are
    // nonblocking, so a read with nothing waiting gives EAGAIN and the loop simply polls again.
    if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char chunk[65536];
      ssize_t count = read(fds[i].fd, chunk, sizeof chunk);
      if (count > 0) {
        sinks[i]->append(chunk, static_cast<size_t>(count));
      } else if (count == 0 || errno != EAGAIN) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the finished stream drops out while the other goes
        // on.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  int wait_status = 0;
  // End of file on both pipes does not mean the child has exited, so its status is still waited
  // for, again after each interruption.
  while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return result;
}

// An end by signal is reported as -1, so it throws here too. Only standard output is returned;
// standard error appears only in the exception.
std::string must_run(const std::vector<std::string>& argv, const CommandOptions& options) {
  CommandResult result = run_command(argv, options);
  if (result.exit_code != 0) {
    throw std::runtime_error(describe(argv) + " failed (" + std::to_string(result.exit_code) +
                             "): " + result.errors);
  }
  return result.output;
}

void write_executable(const std::filesystem::path& path, std::string_view contents) {
  // Written beside and renamed, so a script replaced while another test process runs it is
  // never seen half-written, and exec never hits a file still open for writing.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  write_file(temporary, contents);
  // The mode is set before the rename, so the final path never names a script that cannot be
  // executed yet.
  chmod(temporary.c_str(), 0755);
  std::filesystem::rename(temporary, path);
}

// previous_ stays empty only when the variable was unset, which lets the destructor tell unset
// from set to "". Nested objects for one name must end in reverse order to restore the first
// value.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, std::optional<std::string> value)
    : name_(std::move(name)) {
  if (const char* previous = std::getenv(name_.c_str())) previous_ = previous;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  if (previous_) {
    setenv(name_.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

// The branch name and committer identity are fixed here, so commits do not depend on the user's
// own git settings.
void make_repository(const std::filesystem::path& path) {
  must_run({kSystemGit, "init", "-q", "-b", "main", path.string()});
  must_run({kSystemGit, "-C", path.string(), "config", "user.name", "Fixture Committer"});
  must_run({kSystemGit, "-C", path.string(), "config", "user.email", "committer@example.com"});
}

void make_bare_repository(const std::filesystem::path& path) {
  must_run({kSystemGit, "init", "-q", "--bare", "-b", "main", path.string()});
}

// `file` is relative to the repository. The author is passed in the environment of this one
// commit, while the committer comes from the repository's configuration. Contents equal to what is
// already committed make git refuse the commit, which throws.
std::string commit_file(const std::filesystem::path& repository, std::string_view file,
                        std::string_view contents, std::string_view message,
                        const CommitAuthor& author) {
  std::filesystem::path target = repository / file;
  std::filesystem::create_directories(target.parent_path());
  write_file(target, contents);
  must_run({kSystemGit, "-C", repository.string(), "add", "--", std::string(file)});
  must_run({kSystemGit, "-C", repository.string(), "commit", "-q", "-m", std::string(message)},
           {.working_directory = {},
            .environment = {"GIT_AUTHOR_NAME=" + author.name, "GIT_AUTHOR_EMAIL=" + author.email}});
  return rev_parse(repository, "HEAD");
}

std::string rev_parse(const std::filesystem::path& repository, std::string_view revision) {
  std::string id = must_run({kSystemGit, "-C", repository.string(), "rev-parse", std::string(revision)});
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
  return id;
}

// Links every entry of the system git's exec path into Helpers and returns the Contents folder. An
// existing link makes create_symlink throw, so `app` should be a fresh folder.
std::filesystem::path make_in_app_bundle(const std::filesystem::path& app) {
  const std::filesystem::path contents = app / "Contents";
  std::filesystem::create_directories(contents / "MacOS");
  std::filesystem::create_directories(contents / "Helpers");
  std::filesystem::create_directories(contents / "Resources" / "empty-templates");
  std::string exec_path = must_run({kSystemGit, "--exec-path"});
  while (!exec_path.empty() && exec_path.back() == '\n') exec_path.pop_back();
  for (const auto& entry : std::filesystem::directory_iterator(exec_path)) {
    std::filesystem::create_symlink(entry.path(), contents / "Helpers" / entry.path().filename());
  }
  return contents;
}

void write_logging_git(const std::filesystem::path& path, const std::filesystem::path& log,
                       const std::vector<std::string>& watched_variables,
                       const std::filesystem::path& real_git) {
  // One line per call: the arguments separated by 0x1f, 0x1e, then each watched variable as
  // NAME=value (or NAME alone when unset), separated by 0x1f.
  std::string script = "#!/bin/sh\n{\n  sep=''\n  for a in \"$@\"; do printf '%s%s' \"$sep\" \"$a\"; "
                       "sep=$(printf '\\037'); done\n  printf '\\036'\n";
  std::string separator;
  // Names go into the script unquoted, so they must be valid shell variable names. ${NAME+x} tells
  // unset from empty. With HOME=/h and LANG unset, this part of the line reads HOME=/h, 0x1f,
  // LANG.
  for (const std::string& name : watched_variables) {
    script += "  printf '" + separator + "'\n";
    script += "  if [ -n \"${" + name + "+x}\" ]; then printf '%s=%s' " + name + " \"$" + name +
              "\"; else printf '%s' " + name + "; fi\n";
    separator = "\\037";
  }
  // The redirection covers only the braces, so git's own output stays out of the log. exec then
  // hands over to the real git, and the caller gets its exit status unchanged.
  script += "  printf '\\n'\n} >> " + shell_single_quote(log.string()) + "\nexec " +
            shell_single_quote(real_git.string()) + " \"$@\"\n";
  write_executable(path, script);
}

// Each line is one call, so a logged argument or value must not contain a line feed.
std::vector<LoggedGitCall> read_git_log(const std::filesystem::path& log) {
  // Empty text yields one empty part, so a call without arguments is read back as a single ""
  // argument. At the last part `end` is npos, and substr cuts the oversized length to what is
  // left.
  auto split = [](std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
      size_t end = text.find(separator, start);
      parts.emplace_back(text.substr(start, end - start));
      if (end == std::string_view::npos) return parts;
      start = end + 1;
    }
  };
  std::vector<LoggedGitCall> calls;
  std::istringstream lines(read_file(log));
  for (std::string line; std::getline(lines, line);) {
    size_t divider = line.find('\x1e');
    LoggedGitCall call;
    call.arguments = split(std::string_view(line).substr(0, divider), '\x1f');
    std::string_view variables = std::string_view(line).substr(divider + 1);
    // Without this check a log with no watched variables would gain an entry with an empty name,
    // because split returns one empty part.
    if (!variables.empty()) {
      for (const std::string& entry : split(variables, '\x1f')) {
        // The first '=' divides the entry, so a value may contain more of them. "LANG" alone
        // becomes nullopt, "LANG=" an empty string.
        size_t equals = entry.find('=');
        call.environment[entry.substr(0, equals)] =
            equals == std::string::npos ? std::nullopt : std::optional<std::string>(entry.substr(equals + 1));
      }
    }
    calls.push_back(std::move(call));
  }
  return calls;
}

}  // namespace bb::testing
