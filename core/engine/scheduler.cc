#include "core/engine/scheduler.h"

#include <algorithm>
#include <thread>
#include <vector>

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

void hold_first_checks_for_control_adds(EngineState& state) {
  // Well above the time between two adds of a batch, short enough not to be noticed by one add.
  constexpr std::chrono::seconds kBatchSettle{1};
  state.first_checks_held_until = state.now() + kBatchSettle;
}

size_t default_check_limit() {
  // Checks mostly wait on git children, local disks and the network; twice the cores keeps a
  // machine busy without letting a wake start hundreds of processes at once.
  return std::max<size_t>(4, 2 * std::thread::hardware_concurrency());
}

void run_scheduling_pass(EngineState& state) {
  if (state.self_test || !state.system_ready || !state.git) return;
  if (state.running_checks >= state.limits.checks) return;
  const Instant now = state.now();
  // Due monitors in the order they became due, Config order among equals.
  struct Due {
    Instant since;
    size_t index;
  };
  std::vector<Due> due;
  for (size_t index = 0; index < state.config.monitors.size(); ++index) {
    const Monitor& monitor = state.config.monitors[index];
    auto found = state.schedule.find(monitor.id);
    if (found == state.schedule.end() || monitor.paused) continue;
    const ScheduleEntry& entry = found->second;
    if (entry.in_flight || now < entry.next_due) continue;
    if (entry.awaits_first_check && now < state.first_checks_held_until) continue;
    due.push_back({entry.next_due, index});
  }
  std::ranges::stable_sort(due, {}, &Due::since);

  bool started_any = false;
  for (const Due& next : due) {
    if (state.running_checks >= state.limits.checks) break;
    const Monitor& monitor = state.config.monitors[next.index];
    ScheduleEntry& entry = state.schedule.at(monitor.id);
    // A refused thread leaves the monitor idle, so the next pass tries again.
    if (!start_check_worker(state, monitor, entry.token)) break;
    ++state.running_checks;
    entry.in_flight = true;
    entry.awaits_first_check = false;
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
