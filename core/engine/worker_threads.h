// Starting the short-lived worker threads: each gets a copy of what it needs and posts exactly one
// outcome into the inbox. They are detached; nothing waits for them.
#pragma once

#include <functional>

#include "core/engine/engine_state.h"

namespace bb {

// Runs `body` on a new detached thread with the core's 2 MiB stack; false when the system
// refused a thread.
bool start_detached_thread(std::function<void()> body);

// Each needs a GitContext in the state.
bool start_check_worker(const EngineState& state, const Monitor& monitor, uint64_t token);
bool start_branch_worker(const EngineState& state, const std::string& path, const std::string& token);
bool start_history_worker(const EngineState& state, HistoryJob job);

}  // namespace bb
