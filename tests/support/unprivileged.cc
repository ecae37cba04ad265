/*
 * Both runners fork, give up privileges in the child before the body runs, and pass its result
 * back as the exit status, so just the low 8 bits survive: a body returning 256 reads as 0.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bb::testing {

int run_without_privileges(const std::function<int()>& body) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // A failed drop exits with 125, which the caller can't tell from a body returning 125.
    if (syscall(SYS_capset, &header, data) != 0) _exit(125);
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

OtherUser nobody() {
  const passwd* entry = getpwnam("nobody");
  if (entry == nullptr) return {65534, 65534};
  return {entry->pw_uid, entry->pw_gid};
}

int run_as_user(OtherUser user, const std::function<int()>& body) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    // The groups go first, because after setuid the child may no longer change them.
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(254);
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 254 ? -2 : WEXITSTATUS(status);
}

}  // namespace bb::testing
