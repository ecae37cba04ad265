// Chooses the one short message a user sees when git ran but did not exit with status 0.
#pragma once

#include <string>
#include <string_view>

namespace bb {

// Maps git's raw standard error to one of five fixed message keys. Never fails.
std::string classify_git_failure(std::string_view stderr_bytes);

}  // namespace bb
