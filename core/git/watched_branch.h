// The remote branch to watch in a clone when the user names none: the one its current branch
// tracks, else the default branch of its remote as the clone last saw it
// (refs/remotes/REMOTE/HEAD). Read from the clone's own refs with one "git for-each-ref"; the
// remote is not asked. Only read_clone_tracking runs git (it is defined with the core's git
// runner, in watched_branch_read.cc): the rest also serves the desktop front end, which runs that
// command itself.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// The git arguments (after "-C CLONE") of that command, and the parsing of its output.
std::vector<std::string> clone_tracking_arguments();
CloneTracking parse_clone_tracking(std::string_view output);

// The branch to watch among `listed` (the remote branches the engine listed): the upstream when
// listed; else the default branch of the upstream's remote, or of the only remote, or of
// "origin", when listed; else none.
std::optional<Branch> branch_to_watch(const CloneTracking& tracking, const std::vector<Branch>& listed);

// The same choice before the remote was asked: the upstream, else the default branch of a remote
// chosen as above among the remotes whose default the clone knows.
std::optional<Branch> likely_branch_to_watch(const CloneTracking& tracking);

}  // namespace bb
