// UTF-8 text helpers shared by the core: validation, lossy decoding and Unicode trimming.
#pragma once

#include <string>
#include <string_view>

namespace bb {

bool is_valid_utf8(std::string_view bytes);

// The bytes as text, each invalid sequence replaced by U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Removes leading and trailing Unicode white space (the White_Space property).
std::string_view trim_unicode_whitespace(std::string_view text);

// True when the text holds a C0 or C1 control character (U+0000-U+001F, U+007F-U+009F).
bool has_control_character(std::string_view text);

}  // namespace bb
