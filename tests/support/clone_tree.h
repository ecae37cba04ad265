// A folder of real clones for tests of "brookbell add --scan", made by the same script the
// benchmark uses (scripts/lib/clone_tree.sh), with what adding them must watch.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/state/json_value.h"

namespace bb::testing {

// A repository path and the branch watched there ("origin/main").
using WatchedPair = std::pair<std::string, std::string>;

struct CloneTree {
  // The folder to search.
  std::filesystem::path folder;
  std::set<WatchedPair> expected;
  // Repositories a search finds that cannot be watched (no remote, no branch to choose).
  std::vector<std::string> skipped;
};

// `plain` copies of one clone; with `special`, the cases a search must get right as well
// (nested clones, spaces, a link loop, bare repositories, node_modules, too deep, ...).
CloneTree make_clone_tree(const std::filesystem::path& root, size_t plain, bool special);

// What a view model or a state file ({"monitors":[...]}) watches.
std::set<WatchedPair> watched_pairs(const JsonValue& document);

}  // namespace bb::testing
