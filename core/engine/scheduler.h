// When monitors are checked: the schedule entries, the scheduling pass that starts due checks,
// and the self-test pass.
#pragma once

#include <string>

#include "core/engine/engine_state.h"

namespace bb {

// A monitor was created, edited, paused or resumed: outcomes of checks already running become
// stale and the monitor is due at once.
void reset_schedule(EngineState& state, const std::string& monitor_id);

// A control client listed or saved a monitor: first checks wait until a moment after the last of
// such requests, so a batch of adds runs first and its checks after it.
void hold_first_checks_for_control_adds(EngineState& state);

// How many checks run at once unless told otherwise: at least 4, more on larger machines.
size_t default_check_limit();

// Once the front end is ready and git is present, starts checks of due monitors, longest due
// first, while fewer than the limit run; renders once when it started any.
void run_scheduling_pass(EngineState& state);

// In self-test mode, asks once for notification permission a little after startup.
void run_self_test_pass(EngineState& state);

// The machine woke up: every monitor is due now; running checks recheck at once when they end.
void make_all_due_after_wake(EngineState& state);

// The shared interval changed: it counts from now for every monitor.
void apply_check_interval(EngineState& state, uint32_t minutes);

// Instant `minutes` after `from`.
Instant minutes_after(Instant from, uint32_t minutes);

}  // namespace bb
