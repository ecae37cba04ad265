// Lists the remote branches a monitor can watch in a folder, with the authors of its current
// branch, for the monitor form.
#pragma once

#include <string>
#include <vector>

#include "core/git/git_runner.h"
#include "core/git/worker_messages.h"
#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

// Every branch under refs/heads/ of every usable remote, sorted by remote, then branch.
Result<std::vector<Branch>> list_remote_branches(const GitContext& git, const std::string& path);

// The listing a worker sends for `path`: branches, and on success the distinct authors of HEAD.
BranchesLoaded load_branches(const GitContext& git, const std::string& path, const std::string& token);

// Worker body: lists, then sends one BranchesLoaded through the job's sender.
void run_branch_listing(BranchJob job);

// The answer to the front end's request, one compact JSON object. `repository_path` is the
// repository root of the folder, or the folder as requested when it has none.
std::string branches_result_json(const std::string& token, const std::string& path,
                                 const Result<std::vector<Branch>>& result, const std::vector<Author>& authors);
std::string branches_result_json(const BranchesLoaded& loaded);

}  // namespace bb
