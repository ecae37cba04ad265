// A generic JSON value: what the strict reader produces for messages and what diagnostic records
// are built from. Objects keep their members in document order; keys are unique.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace bb {

class JsonValue;
// A number read from text that no int64 or uint64 holds exactly (a fraction, an exponent, -0, an
// integer beyond 64 bits), kept in the spelling it was read in so that it is written back as is.
struct JsonNumber {
  std::string text;
  bool operator==(const JsonNumber&) const = default;
};
using JsonArray = std::vector<JsonValue>;
using JsonMember = std::pair<std::string, JsonValue>;
using JsonObject = std::vector<JsonMember>;

class JsonValue {
 public:
  // Integers that fit int64 are kept as int64; larger non-negative ones as uint64.
  using Storage =
      std::variant<std::nullptr_t, bool, int64_t, uint64_t, double, JsonNumber, std::string, JsonArray, JsonObject>;

  JsonValue() : storage_(nullptr) {}
  JsonValue(std::nullptr_t) : storage_(nullptr) {}
  JsonValue(bool value) : storage_(value) {}
  JsonValue(int value) : storage_(int64_t{value}) {}
  JsonValue(int64_t value) : storage_(value) {}
  JsonValue(uint64_t value);
  JsonValue(double value) : storage_(value) {}
  JsonValue(JsonNumber value) : storage_(std::move(value)) {}
  JsonValue(const char* value) : storage_(std::string(value)) {}
  JsonValue(std::string_view value) : storage_(std::string(value)) {}
  JsonValue(std::string value) : storage_(std::move(value)) {}
  JsonValue(JsonArray value) : storage_(std::move(value)) {}
  JsonValue(JsonObject value) : storage_(std::move(value)) {}

  const Storage& storage() const { return storage_; }

  bool is_null() const { return std::holds_alternative<std::nullptr_t>(storage_); }
  const bool* as_bool() const { return std::get_if<bool>(&storage_); }
  const std::string* as_string() const { return std::get_if<std::string>(&storage_); }
  const JsonArray* as_array() const { return std::get_if<JsonArray>(&storage_); }
  const JsonObject* as_object() const { return std::get_if<JsonObject>(&storage_); }
  JsonObject* as_object() { return std::get_if<JsonObject>(&storage_); }
  // The value as an unsigned integer, when it is a non-negative integer.
  std::optional<uint64_t> as_unsigned() const;

  // The member named `key` of an object; null when absent or not an object.
  const JsonValue* find(std::string_view key) const;

  bool operator==(const JsonValue&) const = default;

 private:
  Storage storage_;
};

}  // namespace bb
