// Requests from the control socket, carried out on the engine thread by the same handlers as the
// panel's messages. A request is one console message ({"type":"save_monitor",...}); the answer is
// what the front end would have been told (see control_answer.h):
//   list_branches, save_monitor   the branch listing and the form result, which go to the asking
//                                 client instead of the front end (the engine picks the tokens)
//   other commands, "wake"        the view after the command
//   "view"                        the current view, nothing changed
//   "open"                        show the panel; refused by a front end without one
// Platform events other than "wake" are the front end's to report and are refused.
#pragma once

#include <string>

#include "core/engine/engine_state.h"

namespace bb {

void handle_control_request(EngineState& state, ControlRequest request);

// The answers of the form exchanges: to the control client that asked under `token`, else to the
// front end.
void deliver_branches_result(EngineState& state, const std::string& token, const std::string& json);
void deliver_form_result(EngineState& state, const std::string& token, const std::string& json);

}  // namespace bb
