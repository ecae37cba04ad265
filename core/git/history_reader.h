// Loads what the panel shows for one monitor: its latest commits, its latest commits without
// ignored authors, its authors and the web-link base of its remote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/git/git_runner.h"
#include "core/git/worker_messages.h"
#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

// `recent` feeds the repository's history in the panel, so it holds as many commits as the
// largest history length shows.
inline constexpr size_t kRecentCommitCount = kLargestHistoryLimit;
inline constexpr size_t kHistoryCommitCount = 20;

// The commit-page base for the remote's URL; none whenever anything is missing or unusable.
std::optional<std::string> remote_web_base(const GitContext& git, const std::string& path, const std::string& remote);

// Commits the newest-first log is read in at first; each further read takes four times as many.
inline constexpr size_t kFirstLogWindow = 64;
// However many of the newest commits are by ignored authors, no read goes beyond this many.
inline constexpr size_t kLargestLogWindow = size_t{1} << 16;

// The lists for `tip`, which must be a commit id; the authors only `with_authors`. Only the newest
// commits are read: `recent` and `history` are the first entries of git's log, which is what a
// read of the whole log sorted by committer time gives (ties keep git's order) as long as no
// commit is older than its parent.
Result<HistoryLists> load_history_lists(const GitContext& git, const std::string& path, const std::string& tip,
                                        const std::vector<Author>& ignored_authors, bool with_authors = true);

HistoryLoaded load_history(const HistoryJob& job);

// Worker body: loads, then sends one HistoryLoaded through the job's sender.
void run_history(HistoryJob job);

}  // namespace bb
