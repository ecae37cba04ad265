// Reading a monitor's history for the panel: one read at a time per monitor, results applied only
// while they still describe the monitor's current tip.
#pragma once

#include <string>

#include "core/engine/engine_state.h"

namespace bb {

// Asks for a history read when one is needed (it starts when a history worker is free); a recent
// read of the same tip only renders.
void refresh_history(EngineState& state, const std::string& monitor_id);

void handle_history_loaded(EngineState& state, HistoryLoaded loaded);

// Starts waiting history reads while fewer than the limit run.
void start_waiting_history_reads(EngineState& state);

}  // namespace bb
