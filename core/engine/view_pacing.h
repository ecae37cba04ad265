// When the view goes out during the engine's turns: at most once per turn, always the latest state,
// and spaced by the size of the view while only workers report.
#pragma once

#include <chrono>

#include "core/engine/engine_state.h"

namespace bb {

// A large view is written at most at this rate while nobody is acting on the panel, so that a
// pass over hundreds of monitors sends a few views, not one per outcome.
inline constexpr double kViewBytesPerSecond = 2.0 * 1024 * 1024;

// Opens a turn: render requests from now on are collected.
void begin_view_turn(EngineState& state);

// A user command or platform event was handled in this turn: its effect is shown at once.
void mark_view_urgent(EngineState& state);

// Closes the turn: renders once when the view is stale and may go out now.
void end_view_turn(EngineState& state);

// How long the engine may wait for the next message without leaving a stale view behind longer
// than its spacing allows.
std::chrono::milliseconds view_wait(const EngineState& state, std::chrono::milliseconds wait);

}  // namespace bb
