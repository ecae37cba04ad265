// A watched repository with its remote, for tests of checks, listings and history reads: a bare
// remote, an author's clone that pushes to it, and the user's clone that the core works in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/git_fixture.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {

// Runs the system git in `repository` and returns its stdout; throws when git fails.
std::string git_in(const std::filesystem::path& repository, const std::vector<std::string>& arguments);

// Commits a new file in `repository`; with `time` the author and committer dates are that many
// seconds after the epoch (UTC). Returns the commit id.
std::string commit_at(const std::filesystem::path& repository, std::string_view message,
                      const CommitAuthor& author = {}, std::optional<int64_t> time = std::nullopt);

struct ImportedCommit {
  std::string message;
  CommitAuthor author;
  // Author and committer time, seconds since the epoch.
  int64_t time = 0;
};

// Appends the commits on top of `branch` in one fast-import run (each changes no file) and
// returns their ids, oldest first.
std::vector<std::string> import_commits(const std::filesystem::path& repository, std::string_view branch,
                                        const std::vector<ImportedCommit>& commits);
// `count` commits by one author; commit i has the message "commit <i>" and time `first_time` + i.
std::vector<std::string> import_commits(const std::filesystem::path& repository, std::string_view branch,
                                        size_t count, int64_t first_time = 1700000000);

// Every file of the repository's working tree and git directory except the object store and the
// private refs, by relative path: what a check must leave exactly as it was.
std::map<std::string, std::string> user_visible_state(const std::filesystem::path& repository);

class WatchedRepository {
 public:
  // The user's clone is made shallow (depth 1, over file://) when `shallow` holds; with
  // `initial_commits` the author pushes that many commits before the clone is made.
  explicit WatchedRepository(size_t initial_commits = 1, bool shallow = false);

  const std::filesystem::path& remote() const { return remote_; }
  const std::filesystem::path& author() const { return author_; }
  const std::filesystem::path& user() const { return user_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // A commit by the author on the current branch of the author's clone, not yet pushed.
  std::string commit(std::string_view message, const CommitAuthor& who = {}) { return commit_at(author_, message, who); }
  // Pushes the author's current branch to `branch` on the remote.
  void push(std::string_view branch = "main", bool force = false);

  // Ids of the commits pushed by the constructor, oldest first.
  const std::vector<std::string>& initial() const { return initial_; }

 private:
  TempDir dir_;
  std::filesystem::path remote_;
  std::filesystem::path author_;
  std::filesystem::path user_;
  std::vector<std::string> initial_;
};

}  // namespace bb::testing
