// The entry of the subcommands: brookbell add|list|check|pause|resume|remove|open ...
#pragma once

#include <string>
#include <vector>

namespace bb::control {

// Runs the subcommand that `arguments` (its name first) describe against the instance of the
// data folder, or its saved state. Exit status: 0 done, 1 refused (the reason on standard error,
// in the interface language), 2 usage. The bbl_ functions must lead to no front end (the quiet
// one): an engine this process runs itself has nobody to show anything to.
int run_subcommand(const std::vector<std::string>& arguments);

}  // namespace bb::control
