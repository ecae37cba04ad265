/*
 * Turns the startup inputs into a complete engine state by moving their parts in and giving each
 * configured monitor a schedule entry and a runtime record under its id.
 */
#include "core/engine/engine_startup.h"

#include "core/engine/scheduler.h"

namespace bb {

EngineState build_engine_state(StartupInputs inputs) {
  EngineState state;
  state.clock = std::move(inputs.clock);
  state.started_at = state.now();
  state.inbox = std::move(inputs.inbox);
  state.config = std::move(inputs.loaded.config);
  state.data_directory = inputs.data_directory;
  // May be empty, unlike the directory above: when the state could not be read at startup there is
  // nowhere to save.
  state.store->data_directory = inputs.loaded.data_directory;
  if (inputs.git) state.git = std::move(*inputs.git);
  // A problem with the user's data outranks a missing git.
  if (inputs.loaded.notice) {
    state.status_message = *inputs.loaded.notice;
    state.startup_notice = *inputs.loaded.notice;
  } else if (!inputs.git) {
    state.status_message = inputs.git.error();
  }
  for (const Monitor& monitor : state.config.monitors) {
    ScheduleEntry entry;
    // Due from the start, not one interval later.
    entry.next_due = state.started_at;
    state.schedule.emplace(monitor.id, entry);
    state.runtime.emplace(monitor.id, MonitorRuntime{});
  }
  state.effective_interval = state.config.check_interval;
  state.limits.checks = default_check_limit();
  state.diagnostics = DiagnosticsLog::open_if_enabled(inputs.data_directory);
  state.self_test = inputs.self_test;
  state.has_panel = inputs.has_panel;
  return state;
}

}  // namespace bb
