// When the view goes out during the engine's turns: at most once per turn, always the latest
// state. A user's action and the end of a pass are shown at once. While only workers report, a
// large view is paced so that one pass over every monitor writes about kViewBytesPerPass of
// views however long the pass takes: a render waits both for its share of the pass's outcomes
// and for the time the last view takes to go out at kViewBytesPerSecond. A view left stale by a
// pass that stalls still goes out at kSlowestViewBytesPerSecond.
#pragma once

#include <chrono>
#include <cstddef>

#include "core/engine/engine_state.h"

namespace bb {

inline constexpr double kViewBytesPerSecond = 2.0 * 1024 * 1024;
inline constexpr double kViewBytesPerPass = 12.0 * 1024 * 1024;
inline constexpr double kSlowestViewBytesPerSecond = 128.0 * 1024;

// Opens a turn: render requests from now on are collected.
void begin_view_turn(EngineState& state);

// A user command or platform event was handled in this turn: its effect is shown at once.
void mark_view_urgent(EngineState& state);

// A worker's outcome was handled in this turn.
void count_worker_outcome(EngineState& state);

// Closes the turn: renders once when the view is stale and may go out now.
void end_view_turn(EngineState& state);

// How long the engine may wait for the next message without leaving a stale view behind longer
// than its pacing allows.
std::chrono::milliseconds view_wait(const EngineState& state, std::chrono::milliseconds wait);

// How many worker outcomes a render of a view of `view_bytes` waits for, with `monitors` watched.
size_t outcomes_per_render(size_t view_bytes, size_t monitors);

}  // namespace bb
