// The core's one JSON reader: strict RFC 8259 parsing on top of simdjson. Invalid UTF-8, syntax
// errors, anything but whitespace after the value, nesting deeper than 128 levels and a key that
// occurs twice in one object are all rejected.
#pragma once

#include <expected>
#include <string_view>

#include "core/state/json_value.h"

namespace bb {

inline constexpr int kMaxJsonDepth = 128;

enum class JsonError {
  syntax,         // malformed text, invalid UTF-8 or trailing content
  too_deep,       // nesting deeper than kMaxJsonDepth
  duplicate_key,  // the same key twice in one object
};

// Parses a whole document into a generic value.
std::expected<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace bb
