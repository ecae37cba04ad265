// Runs code in a child process without the capabilities that let root ignore file permissions,
// so that tests of permission failures behave the same for root and for ordinary users.
#pragma once

#include <functional>

namespace bb::testing {

// Forks, drops every capability in the child, runs `body` there and returns its result (or -1
// when the child did not exit normally).
int run_without_privileges(const std::function<int()>& body);

}  // namespace bb::testing
