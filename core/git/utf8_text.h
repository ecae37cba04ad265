// Byte strings from git and the front end read as UTF-8 text.
#pragma once

#include <string>
#include <string_view>

#include "core/state/utf8.h"  // is_valid_utf8, shared with the state module

namespace bb {

// Each maximal invalid subsequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Removes Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace bb
