// read_clone_tracking apart from the rest of watched_branch.cc, which runs no git and is also
// compiled into the desktop front end.
#include "core/git/watched_branch.h"

namespace bb {

Result<CloneTracking> read_clone_tracking(const GitContext& git, const std::string& path) {
  auto output = run_git_stdout(git, path, clone_tracking_arguments());
  if (!output) return fail(output.error());
  return parse_clone_tracking(*output);
}

}  // namespace bb
