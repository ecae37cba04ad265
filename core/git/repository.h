// The repository checks shared by branch listing and change detection.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/git_runner.h"
#include "core/git/text_lines.h"
#include "core/state/result.h"

namespace bb {

// Succeeds when git recognises `path` as (inside) a repository it may read.
Status validate_repository(const GitContext& git, const std::string& path);

// The configured remote names in git's order.
Result<std::vector<std::string>> list_remotes(const GitContext& git, const std::string& path);

}  // namespace bb
