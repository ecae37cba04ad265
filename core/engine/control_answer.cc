/*
 * Builds and reads the JSON envelope of a control answer. Parsing checks only the envelope; the
 * result inside is kept as a JSON value for the caller to interpret.
 */
#include "core/engine/control_answer.h"

#include "core/state/json_reader.h"
#include "core/state/json_writer.h"

namespace bb {

std::string control_answer(std::string_view language, std::string_view result_json) {
  std::string out;
  // `result_json` is inserted unquoted, so it must already be one complete JSON value, or the
  // whole answer becomes unreadable.
  JsonWriter(out).begin_object().key("language").string(language).key("answer").raw(result_json).end_object();
  return out;
}

std::string control_refusal(std::string_view key, std::string_view language) {
  std::string out;
  JsonWriter(out).begin_object().key("language").string(language).key("error").string(key).end_object();
  return out;
}

std::optional<ControlAnswer> parse_control_answer(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::nullopt;
  const JsonValue* language = parsed->find("language");
  const JsonValue* answer = parsed->find("answer");
  const JsonValue* error = parsed->find("error");
  if (language == nullptr || language->as_string() == nullptr) return std::nullopt;
  // Refuses text with both keys or neither, which keeps the promise that exactly one member is
  // set.
  if ((answer == nullptr) == (error == nullptr)) return std::nullopt;
  ControlAnswer result;
  result.language = *language->as_string();
  if (answer != nullptr) {
    result.result = *answer;
  } else if (error->as_string() != nullptr) {
    result.error = *error->as_string();
  } else {
    return std::nullopt;
  }
  return result;
}

}  // namespace bb
