// The repository checks shared by branch listing and change detection.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/git_runner.h"
#include "core/state/result.h"

namespace bb {

// Succeeds when git recognises `path` as (inside) a repository it may read.
Status validate_repository(const GitContext& git, const std::string& path);

// The configured remote names in git's order.
Result<std::vector<std::string>> list_remotes(const GitContext& git, const std::string& path);

// Calls `visit` with each line of `text`, in order; lines are cut as split_lines describes.
void for_each_line(std::string_view text, const std::function<void(std::string_view)>& visit);

// Splits text into lines: each ends at "\n" with one "\r" before it dropped; a final "\n" does
// not start an empty last line.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace bb
