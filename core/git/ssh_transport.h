// Remote git commands (fetch, ls-remote): decides which GIT_SSH_COMMAND the child gets so that
// ssh never prompts and, for the in-app git, only uses the SSH folder the user authorised.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/git/git_runner.h"
#include "core/state/result.h"

namespace bb {

inline constexpr char kDefaultSshCommand[] = "ssh -oBatchMode=yes -oConnectTimeout=15";

// True when a remote URL reaches its host through ssh (ssh://, git+ssh://, ssh+git:// or the
// short host:path form).
bool url_uses_ssh(std::string_view url);

// The ssh command for the in-app git, built from the SSH folder the front end reports.
Result<std::string> build_sandbox_ssh_command();

// Like run_git_stdout, with the SSH command chosen for this repository and remote. With the
// in-app git the arguments must hold "--" directly followed by the remote name.
Result<std::string> run_git_remote(const GitContext& context, const std::string& working_directory,
                                   const std::vector<std::string>& arguments,
                                   std::chrono::milliseconds time_limit = kGitTimeLimit);

}  // namespace bb
