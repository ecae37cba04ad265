// Reads commits out of a repository as CommitRecords.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/git/commit_record.h"
#include "core/git/git_runner.h"
#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

// Ids handed to one git invocation by read_commits.
inline constexpr size_t kCommitBatchSize = 256;

// Full details of the given commits, in the order of `ids`. No git runs for an empty list.
Result<std::vector<CommitRecord>> read_commits(const GitContext& git, const std::string& path,
                                               const std::vector<std::string>& ids);

// Id, author and committer time of the commits reachable from `revision`, in git's log order
// (newest committer time first; children before parents when times are equal); `date` and
// `message` stay empty. With `max_count` git stops walking after that many commits.
Result<std::vector<CommitRecord>> read_log(const GitContext& git, const std::string& path,
                                           const std::string& revision,
                                           std::optional<size_t> max_count = std::nullopt);

}  // namespace bb
