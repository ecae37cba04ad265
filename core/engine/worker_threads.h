// Starting the short-lived worker threads: each gets a copy of what it needs and posts exactly one
// outcome into the inbox. They are detached; nothing waits for them. A worker that fails in a way
// it does not handle itself (memory ran out) still posts its one outcome, as a failure.
#pragma once

#include "core/engine/engine_state.h"

namespace bb {

// Each needs a GitContext in the state; false when the system refused a thread.
bool start_check_worker(const EngineState& state, const Monitor& monitor, uint64_t token);
bool start_branch_worker(const EngineState& state, const std::string& path, const std::string& token);
bool start_history_worker(const EngineState& state, HistoryJob job);

}  // namespace bb
