// The diagnostic line written when git cannot be started.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bb {

// The class name of a system error ("NotFound" for ENOENT, "Uncategorized" for unknown codes).
std::string_view spawn_error_kind(int error_number);

// "BBL git spawn failed: kind=<kind> os_code=Some(<errno>)" or "... os_code=None", with newline.
std::string spawn_failure_line(std::string_view kind, std::optional<int> error_number);

}  // namespace bb
