// The core's one JSON writer: compact output, no whitespace. Strings are escaped the usual way:
// quotation mark and backslash with a backslash; \b \t \n \f \r; other characters below U+0020
// as \u00XX in lower case; everything else, "/" and non-ASCII included, unescaped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/json_value.h"

namespace bb {

void append_json_string(std::string& out, std::string_view text);

// Streams one value into `out`, placing commas and colons itself.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& null();
  JsonWriter& boolean(bool value);
  JsonWriter& integer(int64_t value);
  JsonWriter& unsigned_integer(uint64_t value);
  JsonWriter& number(double value);
  // Writes an already serialized JSON text unchanged.
  JsonWriter& raw(std::string_view json);
  // Writes an array whose elements `append_elements` appends, already serialized and separated
  // by commas, straight into the output.
  JsonWriter& raw_array(const std::function<void(std::string&)>& append_elements);
  JsonWriter& value(const JsonValue& value);
  // Writes objects at every level with their members sorted by key (byte order).
  JsonWriter& sorted_value(const JsonValue& value);

  // Convenience for optional strings: null when absent.
  JsonWriter& optional_string(const std::string* text) { return text ? string(*text) : null(); }

 private:
  void before_value();

  std::string& out_;
  // One flag per open container: whether it already holds an element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

// Compact JSON of a value, members in their stored order.
std::string to_json(const JsonValue& value);
// Compact JSON of a value with the members of every object sorted by key.
std::string to_sorted_json(const JsonValue& value);

}  // namespace bb
