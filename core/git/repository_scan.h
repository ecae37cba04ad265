// Finding the git clones under a folder, so that all of them can be added at once.
#pragma once

#include <filesystem>
#include <vector>

#include "core/state/result.h"

namespace bb {

inline constexpr int kDefaultScanDepth = 4;

// The working trees at or below `folder`, at most `depth` levels down, in byte order of their
// paths: every folder with a ".git" entry (a folder, or the file of a linked worktree or
// submodule), nested ones included. Symbolic links are not followed; ".git", dependency and
// cache folders (node_modules and the like) and bare repositories are not entered; folders that
// cannot be read are passed over. The paths are absolute and free of links when `folder` is
// readable; otherwise the message kFolderUnreadable (with {path} to fill in).
Result<std::vector<std::filesystem::path>> find_clones(const std::filesystem::path& folder, int depth);

}  // namespace bb
