// Decides once, at start-up, which git executable the core runs for the life of the process.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/git/git_runner.h"
#include "core/state/result.h"

namespace bb {

// What discovery looks at. The defaults describe this machine; tests substitute their own.
struct GitSearch {
  // Path of the running executable; an in-app git lives beside it in Contents/MacOS.
  std::optional<std::filesystem::path> running_executable;
  // Value of PATH, when set.
  std::optional<std::string> path_variable;
  // Tried after the PATH entries, in order.
  std::vector<std::filesystem::path> fixed_candidates;
  std::chrono::milliseconds probe_time_limit = kGitProbeTimeLimit;
};

// The search of the running process: its own executable path, its PATH and the platform's
// fixed candidates.
GitSearch default_git_search();

// True when git runs with "--version", exits 0 and prints "git version " first.
bool probe_git(const GitContext& context, std::chrono::milliseconds time_limit = kGitProbeTimeLimit);

// A context for the first usable git, or the message that says why there is none.
Result<GitContext> discover_git(const GitSearch& search);
inline Result<GitContext> discover_git() { return discover_git(default_git_search()); }

}  // namespace bb
