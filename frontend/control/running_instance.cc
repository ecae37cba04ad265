/*
 * Sends one message over the control socket and turns the outcome into a value or a message key,
 * so a failed exchange and a refusal inside the answer look alike to the caller.
 */
#include "frontend/control/running_instance.h"

#include "core/engine/control_answer.h"
#include "core/engine/control_client.h"
#include "core/state/message_keys.h"

namespace bb::control {

Result<JsonValue> RunningInstance::request(const std::string& message) {
  auto text = exchange_control_message(socket_path_, message);
  if (!text) {
    switch (text.error()) {
      case ControlFailure::not_running:
        return fail(std::string(kControlNotRunning));
      case ControlFailure::refused:
        return fail(std::string(kControlRefused));
      case ControlFailure::no_answer:
        break;
    }
    return fail(std::string(kControlNoAnswer));
  }
  std::optional<ControlAnswer> answer = parse_control_answer(*text);
  // An answer that cannot be parsed counts as none.
  if (!answer) return fail(std::string(kControlNoAnswer));
  // Stored for refusals too.
  if (!answer->language.empty()) language_ = answer->language;
  if (answer->error) return fail(*answer->error);
  return std::move(*answer->result);
}

}  // namespace bb::control
