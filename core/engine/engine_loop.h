// The engine thread: one message at a time from the inbox, a scheduling pass after each message
// and at least every 250 ms, and an orderly stop that takes the running git children with it.
#pragma once

#include <atomic>
#include <chrono>

#include "core/engine/engine_state.h"

namespace bb {

inline constexpr std::chrono::milliseconds kEngineTick{250};
// Longest a turn keeps handling queued messages before it schedules, renders and looks at the
// stop flag again.
inline constexpr std::chrono::milliseconds kTurnBudget{50};

// Dispatches one message; false only for quit.
bool handle_message(EngineState& state, InboxMessage message);

// Writes the record that opens every run's diagnostics.
void write_runtime_started(const EngineState& state);

// One turn of the loop: waits up to `wait` for a message, handles it and whatever else is queued
// (within kTurnBudget; a user command or event ends the turn), runs the scheduling and
// self-test passes, then renders at most once.
// False when the engine must stop.
bool run_engine_turn(EngineState& state, std::chrono::milliseconds wait = kEngineTick);

// Loops until quit or until `stop_requested` is set, then stops git: the stop flag is raised and
// the process group of every running git child is killed. Returns afterwards.
void run_engine_loop(EngineState& state, const std::atomic<bool>& stop_requested);

// The engine thread's body: the loop, then the end of the process with status 0.
[[noreturn]] void run_engine(EngineState& state, const std::atomic<bool>& stop_requested);

}  // namespace bb
