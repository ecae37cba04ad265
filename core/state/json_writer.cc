/*
 * Turns a JsonValue tree or a stream of writer calls into compact JSON appended to a caller's
 * string. Value calls first pass through before_value, which decides from has_element_ and
 * after_key_ whether a comma is due. Containers push a flag when opened and pop it when closed, so
 * begin and end calls must pair up, and inside an object each key must be followed by one value.
 * write_value walks a tree recursively through these same calls, so stored values and streamed
 * ones can be mixed in one document.
 */
#include "core/state/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace bb {

// Copies unescaped runs in one append each and breaks a run only at a byte that needs escaping.
// Bytes are not checked for valid UTF-8.
void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t plain_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
    // characters without this cast.
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, plain_start, i - plain_start);
    plain_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, plain_start, text.size() - plain_start);
  out.push_back('"');
}

// For [1,2] the flag starts false, so 1 gets no comma and sets it; 2 then finds it true. A value
// after a key returns early, because the key already placed the comma.
void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!has_element_.empty()) {
    if (has_element_.back()) out_.push_back(',');
    has_element_.back() = true;
  }
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_.push_back('{');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  // Closing skips before_value: the container was counted as an element of its parent when it
  // opened.
  out_.push_back('}');
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  has_element_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  append_json_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  before_value();
  append_json_string(out_, text);
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
  before_value();
  // The longest 64-bit integers take 20 characters, sign included, so to_chars cannot run out of
  // room.
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::unsigned_integer(uint64_t value) {
  before_value();
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::number(double value) {
  // This must come before before_value, as null() calls it too and a second call would add a stray
  // comma.
  if (!std::isfinite(value)) return null();  // JSON has no spelling for these
  before_value();
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, end);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

// The callback writes past the comma tracking, so it must place its own commas; appending nothing
// gives [].
JsonWriter& JsonWriter::raw_array(const std::function<void(std::string&)>& append_elements) {
  before_value();
  out_.push_back('[');
  append_elements(out_);
  out_.push_back(']');
  return *this;
}

namespace {

void write_value(JsonWriter& writer, const JsonValue& value, bool sorted) {
  std::visit(
      [&](const auto& item) {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          writer.null();
        } else if constexpr (std::is_same_v<T, bool>) {
          writer.boolean(item);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          writer.integer(item);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          writer.unsigned_integer(item);
        } else if constexpr (std::is_same_v<T, double>) {
          writer.number(item);
        } else if constexpr (std::is_same_v<T, JsonNumber>) {
          writer.raw(item.text);
        } else if constexpr (std::is_same_v<T, std::string>) {
          writer.string(item);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          writer.begin_array();
          for (const JsonValue& element : item) write_value(writer, element, sorted);
          writer.end_array();
        } else {
          // Sorting pointers leaves the const object untouched and avoids copying whole subtrees.
          std::vector<const JsonMember*> members;
          members.reserve(item.size());
          for (const JsonMember& member : item) members.push_back(&member);
          if (sorted) {
            std::stable_sort(members.begin(), members.end(),
                             [](const JsonMember* a, const JsonMember* b) { return a->first < b->first; });
          }
          writer.begin_object();
          for (const JsonMember* member : members) {
            writer.key(member->first);
            write_value(writer, member->second, sorted);
          }
          writer.end_object();
        }
      },
      value.storage());
}

}  // namespace

JsonWriter& JsonWriter::value(const JsonValue& json) {
  write_value(*this, json, false);
  return *this;
}

JsonWriter& JsonWriter::sorted_value(const JsonValue& json) {
  write_value(*this, json, true);
  return *this;
}

std::string to_json(const JsonValue& value) {
  std::string out;
  JsonWriter(out).value(value);
  return out;
}

std::string to_sorted_json(const JsonValue& value) {
  std::string out;
  JsonWriter(out).sorted_value(value);
  return out;
}

}  // namespace bb
