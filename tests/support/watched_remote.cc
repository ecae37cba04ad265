/*
 * Builds three repositories in one folder and drives them through the system git: commits are made
 * in the pusher clone and pushed to the bare remote, while the watched clone sees none of this
 * until something fetches there. A single commit counter supplies file names, contents and dates,
 * so a test that makes the same calls in the same order gets the same dates. The constructor has
 * to push the first commit before it clones, so that the watched clone starts with main.
 */
#include "tests/support/watched_remote.h"

#include "tests/support/temp_dir.h"

namespace bb::testing {
namespace {

constexpr long long kFirstCommitTime = 1767225600;  // 2026-01-01 00:00:00 UTC

// Strips the line ending that git prints after a value, so that ids and dates compare equal to
// plain strings.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string git(const std::filesystem::path& repository, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {kSystemGit, "-C", repository.string()});
  return must_run(arguments);
}

}  // namespace

WatchedRemote::WatchedRemote(const std::filesystem::path& folder, std::string_view clone_name)
    : remote_(folder / "remote.git"), clone_(folder / clone_name), pusher_(folder / "pusher") {
  std::filesystem::create_directories(folder);
  make_bare_repository(remote_);
  make_repository(pusher_);
  git(pusher_, {"remote", "add", "origin", remote_.string()});
  commit(pusher_, "Initial commit", {});
  git(pusher_, {"push", "-q", "origin", "main"});
  must_run({kSystemGit, "clone", "-q", remote_.string(), clone_.string()});
}

std::string WatchedRemote::commit(const std::filesystem::path& repository, std::string_view message,
                                  const CommitAuthor& author) {
  // Counting starts at 1 with the constructor's own commit, which is therefore dated 00:01:00; the
  // first pushed commit gets number 2 and 00:02:00.
  int number = ++commits_;
  write_file(repository / ("file-" + std::to_string(number) + ".txt"), std::to_string(number));
  git(repository, {"add", "-A"});
  // The leading "@" makes git read the number as seconds since the epoch.
  std::string date = "@" + std::to_string(kFirstCommitTime + 60LL * number) + " +0000";
  must_run({kSystemGit, "-C", repository.string(), "commit", "-q", "--cleanup=verbatim", "-m",
            std::string(message)},
           {.working_directory = {},
            .environment = {"GIT_AUTHOR_NAME=" + author.name, "GIT_AUTHOR_EMAIL=" + author.email,
                            "GIT_AUTHOR_DATE=" + date, "GIT_COMMITTER_DATE=" + date}});
  return rev_parse(repository, "HEAD");
}

std::string WatchedRemote::push_commit(std::string_view message, const CommitAuthor& author) {
  std::string id = commit(pusher_, message, author);
  git(pusher_, {"push", "-q", "origin", "main"});
  return id;
}

std::string WatchedRemote::force_push_unrelated(std::string_view message) {
  // An orphan branch keeps the index and files but has no parent, so the next commit is a new
  // root.
  git(pusher_, {"checkout", "-q", "--orphan", "rewritten"});
  std::string id = commit(pusher_, message, {});
  git(pusher_, {"push", "-q", "--force", "origin", "rewritten:main"});
  // Git refuses to delete the checked-out branch, so this works because "rewritten" is current;
  // the rename then lets later pushes of main continue from the new history.
  git(pusher_, {"branch", "-q", "-D", "main"});
  git(pusher_, {"branch", "-q", "-m", "main"});
  return id;
}

std::string WatchedRemote::head() const { return rev_parse(remote_, "main"); }

std::string WatchedRemote::date_of(std::string_view id) const {
  // The format-local date follows TZ, which is set for this one command.
  return trimmed(must_run({kSystemGit, "-C", remote_.string(), "show", "-s",
                           "--date=format-local:%Y-%m-%d %H:%M:%S %z", "--format=%cd",
                           std::string(id)},
                          {.working_directory = {}, .environment = {"TZ=UTC"}}));
}

void WatchedRemote::fetch_from(const std::string& url) {
  git(clone_, {"remote", "set-url", "origin", url});
}

std::string WatchedRemote::private_ref(std::string_view monitor_id) const {
  // A missing ref is an expected answer here, so the exit code is examined instead of using
  // must_run.
  CommandResult result = run_command({kSystemGit, "-C", clone_.string(), "rev-parse", "--verify",
                                      "-q", "refs/brookbell/" + std::string(monitor_id)});
  return result.exit_code == 0 ? trimmed(result.output) : std::string();
}

}  // namespace bb::testing
