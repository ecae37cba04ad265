// A remote repository with the branch "main", the user's clone of it that the program watches,
// and a second clone through which a test pushes new commits as another developer would. Commit
// dates come from a fixed clock, so alert texts are known exactly.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/git_fixture.h"

namespace bb::testing {

class WatchedRemote {
 public:
  // Creates `folder`/remote.git, `folder`/`clone_name` (watched) and `folder`/pusher, with one
  // commit on main.
  explicit WatchedRemote(const std::filesystem::path& folder, std::string_view clone_name = "work");

  const std::filesystem::path& remote() const { return remote_; }
  const std::filesystem::path& clone() const { return clone_; }

  // Commits a new file in the pusher clone, pushes main and returns the commit id.
  std::string push_commit(std::string_view message, const CommitAuthor& author = {});
  // Replaces main on the remote with a new history that shares nothing with the old one.
  std::string force_push_unrelated(std::string_view message);
  // The commit id the remote's main points at.
  std::string head() const;
  // The commit date as the program shows it with TZ=UTC, e.g. "2026-01-01 00:01:00 +0000".
  std::string date_of(std::string_view id) const;
  // Points the watched clone's "origin" at `url`, another way to reach the same remote.
  void fetch_from(const std::string& url);
  // The private ref the program keeps for `monitor_id` in the watched clone, or "" when absent.
  std::string private_ref(std::string_view monitor_id) const;

 private:
  std::string commit(const std::filesystem::path& repository, std::string_view message,
                     const CommitAuthor& author);

  std::filesystem::path remote_;
  std::filesystem::path clone_;
  std::filesystem::path pusher_;
  int commits_ = 0;
};

}  // namespace bb::testing
