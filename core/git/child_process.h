// Starting one git child: the leader of a new process group, stdin from /dev/null, the two output
// streams into given descriptors, and tied to the life of this process so that a crash or a
// SIGKILL of the program takes the child along.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace bb {

struct ChildCommand {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> environment;
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// The child's process id, or the errno of what failed (also a failed exec). The child is asked to
// be killed when the calling thread ends, so the caller must reap it before that thread ends.
std::expected<pid_t, int> start_child(ChildCommand& command);

}  // namespace bb
