#include "core/engine/scheduler.h"

#include "core/engine/view_model.h"
#include "core/engine/worker_threads.h"
#include "frontend/bridge.h"

namespace bb {

Instant minutes_after(Instant from, uint32_t minutes) { return from + std::chrono::minutes(minutes); }

void reset_schedule(EngineState& state, const std::string& monitor_id) {
  auto [entry, created] = state.schedule.try_emplace(monitor_id);
  entry->second.token = created ? 1 : entry->second.token + 1;
  entry->second.next_due = state.now();
}

void run_scheduling_pass(EngineState& state) {
  if (state.self_test || !state.system_ready || !state.git) return;
  bool started_any = false;
  for (const Monitor& monitor : state.config.monitors) {
    auto found = state.schedule.find(monitor.id);
    if (found == state.schedule.end() || monitor.paused) continue;
    ScheduleEntry& entry = found->second;
    if (entry.in_flight || state.now() < entry.next_due) continue;
    // A refused thread leaves the monitor idle, so the next pass tries again.
    if (!start_check_worker(state, monitor, entry.token)) continue;
    entry.in_flight = true;
    entry.running_token = entry.token;
    started_any = true;
  }
  if (started_any) render_view(state);
}

void run_self_test_pass(EngineState& state) {
  if (!state.system_ready || !state.self_test || state.notifications_requested) return;
  if (state.now() - state.started_at <= std::chrono::seconds(2)) return;
  state.notifications_requested = true;
  bbl_request_notifications();
}

void make_all_due_after_wake(EngineState& state) {
  Instant now = state.now();
  for (auto& [id, entry] : state.schedule) {
    entry.next_due = now;
    if (entry.in_flight) entry.recheck = true;
  }
}

void apply_check_interval(EngineState& state, uint32_t minutes) {
  state.effective_interval = minutes;
  Instant due = minutes_after(state.now(), minutes);
  for (auto& [id, entry] : state.schedule) entry.next_due = due;
}

}  // namespace bb
