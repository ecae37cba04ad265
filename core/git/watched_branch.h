// The remote branch to watch in a clone when the user names none: the one its current branch
// tracks, else the default branch of its remote as the clone last saw it
// (refs/remotes/REMOTE/HEAD). Read from the clone's own refs; the remote is not asked.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/git/git_runner.h"
#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

struct CloneTracking {
  // The branch the checked-out branch tracks on a remote; none for a detached HEAD or a branch
  // without one.
  std::optional<Branch> upstream;
  // Each remote's default branch, by remote name, where the clone knows it.
  std::map<std::string, std::string> remote_defaults;
};

// One "git for-each-ref" in the clone at `path`.
Result<CloneTracking> read_clone_tracking(const GitContext& git, const std::string& path);

// Parses that command's output (see the .cc for the format).
CloneTracking parse_clone_tracking(std::string_view output);

// The branch to watch among `listed` (the remote branches the engine listed): the upstream when
// listed; else the default branch of the upstream's remote, or of the only remote, or of
// "origin", when listed; else none.
std::optional<Branch> branch_to_watch(const CloneTracking& tracking, const std::vector<Branch>& listed);

}  // namespace bb
