// The one answer of a control connection, a compact JSON object:
//   {"language":L,"answer":RESULT}   the request was carried out; RESULT is what the front end
//                                    would have received (branch listing, form result or view)
//   {"language":L,"error":KEY}       it was refused; KEY is a message key
// L is the interface language of the instance ("" when the refusal came before the engine saw
// the request), so that the client speaks the same language as the panel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/state/json_value.h"

namespace bb {

std::string control_answer(std::string_view language, std::string_view result_json);
std::string control_refusal(std::string_view key, std::string_view language = {});

struct ControlAnswer {
  std::string language;
  // Exactly one of the two is set.
  std::optional<JsonValue> result;
  std::optional<std::string> error;
};

// Nothing when the text is not an answer of this form.
std::optional<ControlAnswer> parse_control_answer(std::string_view text);

}  // namespace bb
