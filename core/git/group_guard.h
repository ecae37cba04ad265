// Where the group guard program lies: the small program that runs each git command that talks to
// a remote in a process group it holds, so that the group ends with Brookbell however Brookbell
// ends (see core/git/group_guard/main.cc and GitReach in git_runner.h).
#pragma once

#include <filesystem>
#include <optional>

namespace bb {

// The guard beside the running program (a build folder), else in the installed libexec folder
// relative to it; nothing when neither holds an executable guard. Looked up once per process.
const std::optional<std::filesystem::path>& group_guard_program();

}  // namespace bb
