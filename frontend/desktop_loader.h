// Finds and loads the desktop module. The program looks for it beside itself first (a build
// folder), then where the install rules put it, relative to the program's own location.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/desktop_module.h"

namespace bb::frontend {

// The places the module may be, in the order they are tried, for a program at `program`.
std::vector<std::filesystem::path> desktop_module_candidates(const std::filesystem::path& program);

// The module of this program's build, loaded once; afterwards the same answer. The error tells
// why no module could be used, for one line on standard error.
std::expected<const DesktopModule*, std::string> load_desktop_module();

}  // namespace bb::frontend
