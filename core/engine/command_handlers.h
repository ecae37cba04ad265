// Carries out the user's commands on the engine thread.
#pragma once

#include "core/engine/engine_state.h"
#include "core/state/command.h"

namespace bb {

void handle_command(EngineState& state, const Command& command);

}  // namespace bb
