/*
 * Stores unsigned integers, reads them back and looks up object members, giving nullopt or a null
 * pointer where the value does not fit.
 */
#include "core/state/json_value.h"

#include <limits>

namespace bb {

JsonValue::JsonValue(uint64_t value) {
  // Only values above the int64 maximum use the unsigned alternative, which is why as_unsigned()
  // has to look at both.
  if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    storage_ = static_cast<int64_t>(value);
  } else {
    storage_ = value;
  }
}

std::optional<uint64_t> JsonValue::as_unsigned() const {
  if (const int64_t* signed_value = std::get_if<int64_t>(&storage_); signed_value && *signed_value >= 0) {
    return static_cast<uint64_t>(*signed_value);
  }
  if (const uint64_t* unsigned_value = std::get_if<uint64_t>(&storage_)) return *unsigned_value;
  return std::nullopt;
}

const JsonValue* JsonValue::find(std::string_view key) const {
  const JsonObject* object = as_object();
  if (object == nullptr) return nullptr;
  for (const JsonMember& member : *object) {
    if (member.first == key) return &member.second;
  }
  return nullptr;
}

}  // namespace bb
