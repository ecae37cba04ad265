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

inline constexpr size_t kRecentCommitCount = 10;
inline constexpr size_t kHistoryCommitCount = 20;

// The commit-page base for the remote's URL; none whenever anything is missing or unusable.
std::optional<std::string> remote_web_base(const GitContext& git, const std::string& path, const std::string& remote);

// The three lists for `tip`, which must be a commit id.
Result<HistoryLists> load_history_lists(const GitContext& git, const std::string& path, const std::string& tip,
                                        const std::vector<Author>& ignored_authors);

HistoryLoaded load_history(const HistoryJob& job);

// Worker body: loads, then sends one HistoryLoaded through the job's sender.
void run_history(HistoryJob job);

}  // namespace bb
