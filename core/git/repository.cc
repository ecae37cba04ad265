#include "core/git/repository.h"

#include "core/git/history_messages.h"
#include "core/state/utf8.h"

namespace bb {

Status validate_repository(const GitContext& git, const std::string& path) {
  if (!run_git_stdout(git, path, {"rev-parse", "--git-dir"})) return fail(kMsgNotARepository);
  return {};
}

Result<std::vector<std::string>> list_remotes(const GitContext& git, const std::string& path) {
  Result<std::string> output = run_git_stdout(git, path, {"remote"});
  if (!output) return fail(output.error());
  std::vector<std::string> remotes;
  // A name that is not UTF-8 can never be a monitor's remote; in a changed spelling it would
  // name another remote, or none.
  for (std::string_view line : split_lines(*output)) {
    if (is_valid_utf8(line)) remotes.emplace_back(line);
  }
  return remotes;
}


}  // namespace bb
