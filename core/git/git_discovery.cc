/*
 * Finds a usable git by testing candidates in a fixed order and running each plausible one with
 * "--version". An in-app copy is examined first and settles the matter whether it works or not;
 * the rest of the search happens when there is no such copy. After that come the PATH entries, the
 * fixed candidates and, on macOS, the git of the active developer directory. The search input is a
 * plain GitSearch value, so discovery reads no PATH of its own, and the result is a GitContext
 * that later git runs share.
 */
#include "core/git/git_discovery.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <set>

#include "core/git/git_messages.h"

#ifdef __APPLE__
#include <fcntl.h>
#include <mach-o/dyld.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/state/unique_fd.h"
#include "core/state/utf8.h"
#endif

namespace bb {
namespace {

bool is_regular(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::optional<std::filesystem::path> resolve_real_path(const std::filesystem::path& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::filesystem::path(resolved);
}

// kBroken ends discovery with an error, while kAbsent lets it go on to PATH, so a damaged in-app
// copy is never silently replaced by another git.
enum class InAppGit { kAbsent, kBroken, kUsable };

// The in-app layout: Contents/MacOS/<executable> with git beside it, its helpers in
// Contents/Helpers and an empty template directory in Contents/Resources.
InAppGit find_in_app_git(const GitSearch& search, GitContext& found) {
  if (!search.running_executable) return InAppGit::kAbsent;
  const std::filesystem::path macos = search.running_executable->parent_path();
  const std::filesystem::path contents = macos.parent_path();
  // For /Applications/A.app/Contents/MacOS/a the two parents are named MacOS and Contents, so the
  // check goes on; for /usr/local/bin/a they are bin and local, and the in-app git is absent.
  if (macos.filename() != "MacOS" || contents.filename() != "Contents" || !path_exists(macos) ||
      !path_exists(contents)) {
    return InAppGit::kAbsent;
  }
  const std::filesystem::path git = macos / "git";
  const std::filesystem::path helpers = contents / "Helpers";
  // One of the two is enough to count as an in-app git. From here on a missing piece means broken,
  // not absent.
  if (!path_exists(git) && !path_exists(helpers)) return InAppGit::kAbsent;

  if (!is_regular(git)) return InAppGit::kBroken;
  for (const char* helper : {"git", "git-remote-http", "git-remote-https"}) {
    if (!is_regular(helpers / helper)) return InAppGit::kBroken;
  }
  if (!is_folder(contents / "Resources/empty-templates")) return InAppGit::kBroken;
  // `found` is filled before the probe, so it also holds a context when the result is kBroken;
  // callers may use it only after kUsable.
  found = make_git_context(git, contents);
  return probe_git(found, search.probe_time_limit) ? InAppGit::kUsable : InAppGit::kBroken;
}

// Keeps the order of PATH. An empty piece stands for the current directory, as in a shell:
// "/a::/b" gives /a/git, git and /b/git.
std::vector<std::filesystem::path> path_candidates(const std::optional<std::string>& path_variable) {
  std::vector<std::filesystem::path> candidates;
  if (!path_variable) return candidates;
  for (size_t start = 0;;) {
    size_t end = path_variable->find(':', start);
    // For the last piece `end` is npos; the length is then larger than what remains, and substr
    // cuts it to the rest of the string.
    std::string piece = path_variable->substr(start, end - start);
    candidates.push_back(piece.empty() ? std::filesystem::path("git") : std::filesystem::path(piece) / "git");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return candidates;
}

#ifdef __APPLE__
// The active developer directory from xcode-select, or nothing.
std::optional<std::filesystem::path> developer_directory() {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, read_end.get());
  char program[] = "/usr/bin/xcode-select";
  char option[] = "-p";
  char* argv[] = {program, option, nullptr};
  extern char** environ;
  pid_t pid = -1;
  int status = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end before reading, or the loop below would never see end
  // of file.
  write_end.reset();
  if (status != 0) return std::nullopt;
  std::string output;
  char chunk[4096];
  for (;;) {
    ssize_t count = ::read(read_end.get(), chunk, sizeof chunk);
    if (count == 0) break;
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) break;
    output.append(chunk, static_cast<size_t>(count));
  }
  read_end.reset();
  int wait_status = 0;
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) != 0) return std::nullopt;
  // The path is printed with a line end, which has to go before "usr/bin/git" is appended.
  return std::filesystem::path(std::string(trim_unicode_whitespace(decode_utf8_lossy(output))));
}
#endif

}  // namespace

bool probe_git(const GitContext& context, std::chrono::milliseconds time_limit) {
  // The fixed prefix can be relied on because run_git sets LC_ALL to C, which keeps git's text
  // untranslated. A failed start or a timeout gives no output and so counts as unusable.
  auto output = run_git(context, std::nullopt, {"--version"}, std::nullopt, time_limit, GitReach::local);
  return output && output->exited && output->exit_code == 0 &&
         output->stdout_bytes.starts_with("git version ");
}

GitSearch default_git_search() {
  GitSearch search;
#ifdef __APPLE__
  char buffer[PATH_MAX];
  uint32_t size = sizeof buffer;
  // A path too long for the buffer makes the call fail; running_executable then stays empty and
  // the in-app git counts as absent.
  if (_NSGetExecutablePath(buffer, &size) == 0) search.running_executable = std::filesystem::path(buffer);
  search.fixed_candidates = {"/opt/homebrew/bin/git", "/usr/local/bin/git",
                             "/Library/Developer/CommandLineTools/usr/bin/git",
                             "/Applications/Xcode.app/Contents/Developer/usr/bin/git"};
#else
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) search.running_executable = executable;
  search.fixed_candidates = {"/usr/local/bin/git", "/usr/bin/git"};
#endif
  if (const char* path = std::getenv("PATH")) search.path_variable = std::string(path);
  return search;
}

Result<GitContext> discover_git(const GitSearch& search) {
  GitContext in_app;
  switch (find_in_app_git(search, in_app)) {
    case InAppGit::kUsable:
      return in_app;
    case InAppGit::kBroken:
      return fail(kMsgInAppGitBroken);
    case InAppGit::kAbsent:
      break;
  }

  std::vector<std::filesystem::path> candidates = path_candidates(search.path_variable);
  candidates.insert(candidates.end(), search.fixed_candidates.begin(), search.fixed_candidates.end());
  // On macOS /usr/bin/git is a shim that prompts to install developer tools; it is only worth
  // running when the active developer directory really holds a git.
  bool allow_shim = true;
#ifdef __APPLE__
  allow_shim = false;
  // These two go to the end of the list, but allowing the shim also lets a /usr/bin/git found
  // through PATH be tried at its earlier place.
  if (auto developer = developer_directory(); developer && is_regular(*developer / "usr/bin/git")) {
    candidates.push_back(*developer / "usr/bin/git");
    candidates.emplace_back("/usr/bin/git");
    allow_shim = true;
  }
#endif
  const std::filesystem::path shim = "/usr/bin/git";
  // Holds resolved paths, so two links to the same binary cost one probe, which may take up to the
  // whole time limit.
  std::set<std::filesystem::path> seen;
  for (const std::filesystem::path& candidate : candidates) {
    if (!allow_shim && candidate.compare(shim) == 0) continue;
    std::optional<std::filesystem::path> resolved = resolve_real_path(candidate);
    if (!resolved) continue;
    // Catches a link elsewhere that leads to the shim, which the comparison of the unresolved name
    // above lets through.
    if (!allow_shim && *resolved == shim) continue;
    if (!seen.insert(*resolved).second) continue;
    if (!is_regular(*resolved)) continue;
    // The context gets the resolved path, so a relative candidate such as "git" becomes absolute
    // and no longer depends on the current directory.
    GitContext context = make_git_context(*resolved);
    if (probe_git(context, search.probe_time_limit)) return context;
  }
  return fail(kMsgNoGitFound);
}

}  // namespace bb
