// Runs code in a child process without the capabilities that let root ignore file permissions,
// so that tests of permission failures behave the same for root and for ordinary users.
#pragma once

#include <sys/types.h>

#include <functional>

namespace bb::testing {

// Forks, drops every capability in the child, runs `body` there and returns its result (or -1
// when the child did not exit normally).
int run_without_privileges(const std::function<int()>& body);

// The user "nobody" (and its group), which tests run as root use as another user.
struct OtherUser {
  uid_t uid;
  gid_t gid;
};
OtherUser nobody();

// Forks, becomes `user` in the child (no supplementary groups), runs `body` there and returns its
// result, or -1. Needs root; -2 when the switch is refused.
int run_as_user(OtherUser user, const std::function<int()>& body);

}  // namespace bb::testing
