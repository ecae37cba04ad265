/*
 * Parses the text of one control request into a command or platform event, runs it through the
 * engine's ordinary handlers and replies to the client. Most requests get their reply before
 * handle_control_request returns. Branch listings and saves instead park the reply in
 * state.control_replies under a fresh token, and the deliver functions later use that token to
 * choose between the waiting client and the front end. EngineState is used here without a lock, so
 * all of it has to run on the engine's thread.
 */
#include "core/engine/control_requests.h"

#include "core/engine/command_handlers.h"
#include "core/engine/control_answer.h"
#include "core/engine/event_handlers.h"
#include "core/engine/scheduler.h"
#include "core/engine/view_model.h"
#include "core/state/catalog.h"
#include "core/state/inbound_message.h"
#include "core/state/message_keys.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

std::string language_of(const EngineState& state) { return resolve_language(state.config.language); }

// Reads the language only now, after the command has run, so an answer to set_language already
// carries the new language.
void answer(EngineState& state, const ControlRequest& request, std::string_view result_json) {
  request.reply(control_answer(language_of(state), result_json));
}

void refuse(EngineState& state, const ControlRequest& request, std::string_view key) {
  request.reply(control_refusal(key, language_of(state)));
}

// The form exchanges answer later, through their token: the engine picks it, so that two clients,
// or a client and the panel's form, can never take each other's answers.
template <class Exchange>
void start_exchange(EngineState& state, ControlRequest& request, Command& command) {
  Exchange& exchange = std::get<Exchange>(command);
  // Replaces whatever token the client sent. With the counter at 4 the new token is "control-5".
  exchange.token = "control-" + std::to_string(++state.control_counter);
  // Stored before the command runs, so that a result delivered from within the handler would
  // already find its client.
  state.control_replies[exchange.token] = std::move(request.reply);
  handle_command(state, command);
}

void deliver(EngineState& state, const std::string& token, const std::string& json,
             void (*to_front_end)(const char*)) {
  auto waiting = state.control_replies.find(token);
  if (waiting == state.control_replies.end()) {
    to_front_end(json.c_str());
    return;
  }
  auto reply = std::move(waiting->second);
  // Removed before the call, so a client is answered at most once; a second result under the same
  // token would go to the front end.
  state.control_replies.erase(waiting);
  reply(control_answer(language_of(state), json));
}

// Gives an empty string for another kind of event or a missing or non-text "type"; that matches
// neither "view" nor "open", so the request is refused.
std::string requested_query(const PlatformEvent& event) {
  const auto* diagnostic = std::get_if<event::Diagnostic>(&event);
  if (diagnostic == nullptr) return {};
  const JsonValue* type = diagnostic->payload.find("type");
  return type != nullptr && type->as_string() != nullptr ? *type->as_string() : std::string();
}

}  // namespace

void handle_control_request(EngineState& state, ControlRequest request) {
  InboundMessage message = parse_inbound_message(request.text);
  if (Command* command = std::get_if<Command>(&message)) {
    if (std::holds_alternative<command::ListBranches>(*command)) {
      hold_first_checks_for_control_adds(state);
      start_exchange<command::ListBranches>(state, request, *command);
    } else if (std::holds_alternative<command::SaveMonitor>(*command)) {
      hold_first_checks_for_control_adds(state);
      start_exchange<command::SaveMonitor>(state, request, *command);
    } else {
      handle_command(state, *command);
      answer(state, request, build_view_model(state));
    }
    return;
  }
  const PlatformEvent& event = std::get<PlatformEvent>(message);
  if (std::holds_alternative<event::Wake>(event)) {
    handle_event(state, event);
    answer(state, request, build_view_model(state));
  } else if (const auto* error = std::get_if<event::ProtocolError>(&event)) {
    // The parser's error message serves directly as the key of the refusal.
    refuse(state, request, error->message);
  } else if (const std::string query = requested_query(event); query == "view") {
    answer(state, request, build_view_model(state));
  } else if (query == "open") {
    if (!state.has_panel) return refuse(state, request, kControlNoPanel);
    bbl_show_panel("");
    answer(state, request, "{}");
  } else {
    refuse(state, request, kControlInvalidRequest);
  }
}

void deliver_branches_result(EngineState& state, const std::string& token, const std::string& json) {
  deliver(state, token, json, &bbl_branches_result);
}

void deliver_form_result(EngineState& state, const std::string& token, const std::string& json) {
  deliver(state, token, json, &bbl_form_result);
}

}  // namespace bb
