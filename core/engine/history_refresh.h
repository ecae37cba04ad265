// Reading a monitor's history for the panel: one read at a time per monitor, results applied only
// while they still describe the monitor's current tip.
#pragma once

#include <string>

#include "core/engine/engine_state.h"

namespace bb {

// Starts a history read when one is needed; a recent read of the same tip only renders.
void refresh_history(EngineState& state, const std::string& monitor_id);

void handle_history_loaded(EngineState& state, HistoryLoaded loaded);

}  // namespace bb
