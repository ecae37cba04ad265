/*
 * Reads JSON over simdjson's on-demand parser, adding checks for depth, duplicate keys and
 * trailing content. document() resets the state, opens the root and hands it to a visitor, which
 * calls back into object(), array() and the scalar readers for what lies inside. They share
 * failed_, error_ and depth_: the first error sticks and later reads return false, so the visitors
 * unwind. generic() builds a JsonValue tree by recursion, and parse_json() runs it, with a second
 * pass for a scalar root.
 */
#include "core/state/json_reader.h"

#include <algorithm>
#include <charconv>
#include <unordered_set>
#include <vector>

namespace bb {

using simdjson::error_code;
using simdjson::ondemand::json_type;
using simdjson::ondemand::number_type;

namespace {

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(std::string_view text) {
  size_t at = 0;
  auto digits = [&] {
    // Tells whether at least one digit was consumed, which is what refuses "-", "1." and "1e".
    size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at > start;
  };
  if (at < text.size() && text[at] == '-') ++at;
  // A leading zero stands alone. For "01" the zero is consumed, no fraction or exponent follows,
  // and `at` ends at 1 of 2, so the text is refused.
  if (at < text.size() && text[at] == '0') {
    ++at;
  } else if (!digits()) {
    return false;
  }
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digits()) return false;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (!digits()) return false;
  }
  return at == text.size();
}

// An integer whose decimal spelling is exactly `text` becomes int64 or uint64; every other number
// keeps its spelling.
JsonValue number_from_text(std::string_view text) {
  const char* end = text.data() + text.size();
  // "-0" would become the integer 0 and lose its sign, so it keeps its text.
  if (text.find_first_of(".eE") == std::string_view::npos && text != "-0") {
    int64_t signed_value = 0;
    if (auto [at, error] = std::from_chars(text.data(), end, signed_value); error == std::errc() && at == end) {
      return JsonValue(signed_value);
    }
    // Takes what overflows int64, such as 18446744073709551615. from_chars accepts no minus sign
    // for an unsigned type, so a number below the int64 range falls through and keeps its text.
    uint64_t unsigned_value = 0;
    if (auto [at, error] = std::from_chars(text.data(), end, unsigned_value); error == std::errc() && at == end) {
      return JsonValue(unsigned_value);
    }
  }
  return JsonValue(JsonNumber{std::string(text)});
}

}  // namespace

// Returns false so that callers can write `return fail(...)`. Keeping the first error matters
// while unwinding: a duplicate key is recorded by the inner object, and the outer object's
// fail(JsonError::syntax) no longer changes it.
bool JsonReader::fail(JsonError error) {
  if (!failed_) {
    failed_ = true;
    error_ = error;
  }
  return false;
}

bool JsonReader::fail_with(error_code code) {
  switch (code) {
    case error_code::INCORRECT_TYPE:
    case error_code::NUMBER_OUT_OF_RANGE:
      return fail(JsonError::wrong_type);
    case error_code::DEPTH_ERROR:
      return fail(JsonError::too_deep);
    default:
      return fail(JsonError::syntax);
  }
}

// Counts one container level. The 128th passes; the 129th is undone and refused, so leave()
// belongs only to a successful enter().
bool JsonReader::enter() {
  if (++depth_ > kMaxJsonDepth) {
    --depth_;
    return fail(JsonError::too_deep);
  }
  return true;
}

std::expected<void, JsonError> JsonReader::document(simdjson::padded_string_view text,
                                                    const ElementVisitor& visit_root) {
  // Error returns in object() and array() skip leave(), so a reader used again could otherwise
  // start with depth_ above zero.
  failed_ = false;
  depth_ = 0;
  simdjson::ondemand::document doc;
  if (error_code code = parser_.iterate(text).get(doc); code != error_code::SUCCESS) {
    fail_with(code);
    return std::unexpected(error_);
  }
  JsonElement root;
  if (error_code code = doc.get_value().get(root); code != error_code::SUCCESS) {
    // A scalar at the top level, or text that does not start a value.
    fail(code == error_code::SCALAR_DOCUMENT_AS_VALUE ? JsonError::wrong_type : JsonError::syntax);
    return std::unexpected(error_);
  }
  // A visitor may return false without recording an error, which counts as syntax, or return true
  // after a failed read, which failed_ catches.
  if (!visit_root(root) || failed_) return std::unexpected(failed_ ? error_ : JsonError::syntax);
  // The on-demand parser stops at the end of the root value. Whitespace leaves no token behind;
  // anything else that follows does, and then the document has a location past its root.
  const char* after_root = nullptr;
  if (doc.current_location().get(after_root) != error_code::OUT_OF_BOUNDS) {
    fail(JsonError::syntax);
    return std::unexpected(error_);
  }
  return {};
}

bool JsonReader::object(JsonElement& value, const MemberVisitor& visit_member) {
  if (failed_) return false;
  simdjson::ondemand::object members;
  if (error_code code = value.get_object().get(members); code != error_code::SUCCESS) return fail_with(code);
  if (!enter()) return false;
  // Small objects compare keys linearly; large ones (maps keyed by path) switch to a hash set.
  std::vector<std::string> keys;
  std::unordered_set<std::string> many_keys;
  for (auto field_result : members) {
    simdjson::ondemand::field field;
    if (error_code code = std::move(field_result).get(field); code != error_code::SUCCESS) return fail_with(code);
    std::string_view key;
    if (error_code code = field.unescaped_key().get(key); code != error_code::SUCCESS) return fail_with(code);
    bool duplicate;
    if (many_keys.empty() && keys.size() < 16) {
      duplicate = std::find(keys.begin(), keys.end(), key) != keys.end();
      if (!duplicate) keys.emplace_back(key);
    } else {
      // The 17th key gets here first. The 16 keys gathered so far are copied into the set, which
      // is then no longer empty and takes the later ones.
      if (many_keys.empty()) many_keys.insert(keys.begin(), keys.end());
      duplicate = !many_keys.emplace(key).second;
    }
    if (duplicate) return fail(JsonError::duplicate_key);
    JsonElement member = field.value();
    if (!visit_member(key, member) || failed_) return fail(JsonError::syntax);
  }
  leave();
  return !failed_;
}

bool JsonReader::array(JsonElement& value, const ElementVisitor& visit_element,
                       const std::function<void(size_t)>& on_count) {
  if (failed_) return false;
  simdjson::ondemand::array elements;
  if (error_code code = value.get_array().get(elements); code != error_code::SUCCESS) return fail_with(code);
  // Counting walks the array and rewinds it, an extra pass that is made only on request and before
  // iteration starts.
  if (on_count) {
    size_t count = 0;
    if (error_code code = elements.count_elements().get(count); code != error_code::SUCCESS) return fail_with(code);
    on_count(count);
  }
  if (!enter()) return false;
  for (auto element_result : elements) {
    JsonElement element;
    if (error_code code = std::move(element_result).get(element); code != error_code::SUCCESS) {
      return fail_with(code);
    }
    if (!visit_element(element) || failed_) return fail(JsonError::syntax);
  }
  leave();
  return !failed_;
}

bool JsonReader::string(JsonElement& value, std::string& out) {
  if (failed_) return false;
  std::string_view text;
  if (error_code code = value.get_string().get(text); code != error_code::SUCCESS) return fail_with(code);
  out.assign(text);
  return true;
}

bool JsonReader::optional_string(JsonElement& value, std::optional<std::string>& out) {
  // is_null() leaves other values unconsumed, so string() can still read them. After a failed read
  // `out` holds an empty string, not nullopt, so only the return value tells success.
  if (is_null(value)) {
    out.reset();
    return true;
  }
  if (failed_) return false;
  out.emplace();
  return string(value, *out);
}

bool JsonReader::boolean(JsonElement& value, bool& out) {
  if (failed_) return false;
  if (error_code code = value.get_bool().get(out); code != error_code::SUCCESS) return fail_with(code);
  return true;
}

bool JsonReader::unsigned64(JsonElement& value, uint64_t& out) {
  if (failed_) return false;
  if (error_code code = value.get_uint64().get(out); code != error_code::SUCCESS) {
    // A well-formed number of the wrong kind (negative, fractional, too large) is a type error;
    // anything else is malformed text.
    json_type type;
    // Without this, a simdjson code that fail_with() does not name would turn a readable number
    // such as -1 or 2.5 into a syntax error.
    if (value.type().get(type) == error_code::SUCCESS && type == json_type::number) {
      number_type kind;
      if (value.get_number_type().get(kind) == error_code::SUCCESS) return fail(JsonError::wrong_type);
    }
    return fail_with(code);
  }
  return true;
}

bool JsonReader::unsigned32(JsonElement& value, uint32_t& out) {
  uint64_t wide;
  if (!unsigned64(value, wide)) return false;
  // Checked before the cast, which would turn 4294967296 into 0.
  if (wide > UINT32_MAX) return fail(JsonError::wrong_type);
  out = static_cast<uint32_t>(wide);
  return true;
}

bool JsonReader::is_null(JsonElement& value) {
  if (failed_) return false;
  bool null = false;
  if (value.is_null().get(null) != error_code::SUCCESS) return false;
  return null;
}

bool JsonReader::skip(JsonElement& value) {
  // Builds the whole value only to drop it. Merely stepping over it would let a duplicate key or a
  // bad literal inside an ignored member pass.
  JsonValue discarded;
  return generic(value, discarded);
}

bool JsonReader::generic(JsonElement& value, JsonValue& out) {
  if (failed_) return false;
  json_type type;
  if (error_code code = value.type().get(type); code != error_code::SUCCESS) return fail_with(code);
  switch (type) {
    case json_type::object: {
      JsonObject members;
      bool ok = object(value, [&](std::string_view key, JsonElement& member) {
        JsonValue member_value;
        if (!generic(member, member_value)) return false;
        members.emplace_back(std::string(key), std::move(member_value));
        return true;
      });
      out = std::move(members);
      return ok;
    }
    case json_type::array: {
      JsonArray elements;
      bool ok = array(value, [&](JsonElement& element) {
        elements.emplace_back();
        // `elements` does not grow again until this call returns, so the reference to its last
        // slot stays valid.
        return generic(element, elements.back());
      });
      out = std::move(elements);
      return ok;
    }
    case json_type::string: {
      std::string text;
      if (!string(value, text)) return false;
      out = std::move(text);
      return true;
    }
    case json_type::boolean: {
      bool flag;
      if (!boolean(value, flag)) return false;
      out = flag;
      return true;
    }
    case json_type::null:
      // is_null() returns false for a misspelled literal without recording an error, so it is
      // recorded here.
      if (!is_null(value)) return fail(JsonError::syntax);
      out = nullptr;
      return true;
    case json_type::number: {
      // Read from the text itself: the number is written back exactly as it came, whatever its
      // size or precision. The parser steps over the value when the caller moves on.
      std::string_view token = value.raw_json_token();
      while (!token.empty() && is_json_whitespace(token.back())) token.remove_suffix(1);
      // Taking the raw text bypasses the parser's own number check, so the grammar is enforced
      // here.
      if (!is_json_number(token)) return fail(JsonError::syntax);
      out = number_from_text(token);
      return true;
    }
  }
  return fail(JsonError::syntax);
}

std::expected<JsonValue, JsonError> parse_json(std::string_view text) {
  simdjson::padded_string padded(text);
  JsonReader reader;
  // simdjson cannot hand out a scalar document as a value; wrap it so every root is a container.
  JsonValue root;
  auto result = reader.document(padded, [&](JsonElement& value) { return reader.generic(value, root); });
  if (result) return root;
  // wrong_type marks a scalar root, but a bad literal inside a container may raise it too. Both go
  // through the second pass, where a failure of whatever kind becomes syntax, so callers never see
  // wrong_type.
  if (reader.error() != JsonError::wrong_type) return std::unexpected(result.error());
  std::string wrapped = "[" + std::string(text) + "\n]";
  simdjson::padded_string padded_array(wrapped);
  JsonReader array_reader;
  JsonValue holder;
  auto array_result = array_reader.document(padded_array, [&](JsonElement& value) {
    return array_reader.generic(value, holder);
  });
  const JsonArray* items = holder.as_array();
  // "42" gives one element, which is the result. "1,2" wraps into a valid array of two, and the
  // size check refuses it.
  if (!array_result || items == nullptr || items->size() != 1) return std::unexpected(JsonError::syntax);
  return (*items)[0];
}

}  // namespace bb
