// The core's one JSON reader: strict RFC 8259 parsing on top of simdjson's on-demand parser.
// Invalid UTF-8, syntax errors, anything but whitespace after the value, nesting deeper than 128
// levels and a key that occurs twice in one object are all rejected. Every value is visited, so
// members a caller ignores are still validated.
//
// Two ways in: parse_json() builds a generic JsonValue (for small messages); JsonReader lets a
// decoder pull typed records straight from the text (for the state file, which can be large).
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/json_value.h"

namespace bb {

inline constexpr int kMaxJsonDepth = 128;

inline bool is_json_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

enum class JsonError {
  syntax,         // malformed text, invalid UTF-8 or trailing content
  too_deep,       // nesting deeper than kMaxJsonDepth
  duplicate_key,  // the same key twice in one object
  wrong_type,     // a value of another type than the decoder expects, or out of range
  missing_key,    // a required member is absent
};

using JsonElement = simdjson::ondemand::value;

// Pulls typed values out of one document. Each method returns false once an error has occurred
// (the first error is kept); callers stop at the first false.
class JsonReader {
 public:
  using MemberVisitor = std::function<bool(std::string_view key, JsonElement& value)>;
  using ElementVisitor = std::function<bool(JsonElement& value)>;

  // Parses `text` (which must carry simdjson's padding), hands the root value to `visit_root`
  // and then checks that nothing but whitespace follows. The root must be an object or array.
  std::expected<void, JsonError> document(simdjson::padded_string_view text, const ElementVisitor& visit_root);

  // Visits every member; a key seen twice is an error. `visit_member` must consume the value
  // (read it or skip() it).
  bool object(JsonElement& value, const MemberVisitor& visit_member);
  // `on_count`, when given, learns the number of elements first (to reserve room for them).
  bool array(JsonElement& value, const ElementVisitor& visit_element,
             const std::function<void(size_t)>& on_count = {});
  bool string(JsonElement& value, std::string& out);
  // Null or a string.
  bool optional_string(JsonElement& value, std::optional<std::string>& out);
  bool boolean(JsonElement& value, bool& out);
  bool unsigned32(JsonElement& value, uint32_t& out);
  bool unsigned64(JsonElement& value, uint64_t& out);
  // Validates and discards any value.
  bool skip(JsonElement& value);
  // Reads any value into a generic one.
  bool generic(JsonElement& value, JsonValue& out);
  // True when `value` is null; consumes it then. Errors leave it unconsumed and return false.
  bool is_null(JsonElement& value);

  // Records an error found by the decoder itself (a wrong type or a missing member).
  bool fail(JsonError error);
  JsonError error() const { return error_; }
  bool failed() const { return failed_; }

 private:
  bool fail_with(simdjson::error_code code);
  bool enter();
  void leave() { --depth_; }

  simdjson::ondemand::parser parser_;
  int depth_ = 0;
  bool failed_ = false;
  JsonError error_ = JsonError::syntax;
};

// Parses a whole document into a generic value.
std::expected<JsonValue, JsonError> parse_json(std::string_view text);

}  // namespace bb
