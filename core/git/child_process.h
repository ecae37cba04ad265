// Starting one git child: the leader of a new process group, stdin from /dev/null, the two output
// streams into given descriptors, and tied to the life of this process so that a crash or a
// SIGKILL of the program takes the child along. The child is git itself, or the group guard
// (core/git/group_guard) that runs git in its group and takes the whole group along.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

#include "core/state/unique_fd.h"

namespace bb {

struct ChildCommand {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // `program` is the group guard: it gets SIGTERM rather than SIGKILL when this thread ends, so
  // that it can end its group first, and reports through descriptor 3 whether git started.
  bool guard = false;
};

struct StartedChild {
  pid_t pid = -1;
  // The guard's answer about git, still to be read with guard_started_git; empty for git itself.
  UniqueFd guard_report;
};

// The started child, or the errno of what failed (also a failed exec). The child is asked to be
// killed when the calling thread ends, so the caller must reap it before that thread ends.
std::expected<StartedChild, int> start_child(ChildCommand& command);

// Waits until the guard has started git: 0, or the errno of git's failed exec (the guard then
// ends by itself). A guard that dies or says nothing counts as started; its wait status tells.
int guard_started_git(StartedChild& child);

}  // namespace bb
