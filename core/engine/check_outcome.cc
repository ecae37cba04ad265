#include "core/engine/check_outcome.h"

#include <algorithm>
#include <limits>

#include "core/engine/alert_sound.h"
#include "core/engine/config_update.h"
#include "core/engine/diagnostics.h"
#include "core/engine/history_refresh.h"
#include "core/engine/ignored_authors.h"
#include "core/engine/notification_text.h"
#include "core/engine/scheduler.h"
#include "core/engine/view_model.h"
#include "core/state/catalog.h"
#include "core/state/message_keys.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t limit = std::numeric_limits<uint64_t>::max();
  return a > limit - b ? limit : a + b;
}

// Applies the schedule rules for an outcome; false when the outcome is stale and must be
// dropped.
bool accept_outcome(EngineState& state, const Monitor& monitor, uint64_t token) {
  auto found = state.schedule.find(monitor.id);
  if (found == state.schedule.end() || !found->second.in_flight || found->second.running_token != token) {
    return false;
  }
  ScheduleEntry& entry = found->second;
  entry.in_flight = false;
  bool recheck = entry.recheck;
  entry.recheck = false;
  if (entry.token != token || monitor.paused) return false;
  entry.next_due = recheck ? state.now() : minutes_after(state.now(), state.effective_interval);
  return true;
}

void raise_alert(EngineState& state, const Monitor& monitor, const std::vector<CommitRecord>& kept) {
  NotificationText text = new_commits_notification(resolve_language(state.config.language), monitor, kept);
  bbl_notify(monitor.id.c_str(), text.title.c_str(), text.body.c_str());
  play_alert_sound(state, false);
  write_diagnostic(state, JsonObject{{"type", "new_commit_batch"},
                                     {"id", monitor.id},
                                     {"count", static_cast<uint64_t>(kept.size())}});
}

}  // namespace

void handle_check_finished(EngineState& state, CheckFinished finished) {
  const Monitor* found = state.find_monitor(finished.monitor_id);
  if (found == nullptr) return;
  // Handlers below replace the whole Config, so work from a copy of the monitor.
  const Monitor monitor = *found;
  if (!accept_outcome(state, monitor, finished.token)) {
    render_view(state);
    return;
  }
  MonitorRuntime& runtime = state.runtime[monitor.id];

  if (!finished.result) {
    runtime.notice = finished.result.error();
    write_diagnostic(state, JsonObject{{"type", "check_failed"}, {"id", monitor.id}});
    render_view(state);
    return;
  }
  CheckReport& report = *finished.result;

  std::vector<CommitRecord> kept;
  for (CommitRecord& commit : report.commits) {
    if (!is_ignored_author(state.config, monitor.path, commit.author_name, commit.author_email)) {
      kept.push_back(std::move(commit));
    }
  }

  Config next = state.config;
  Monitor& target = *std::ranges::find(next.monitors, monitor.id, &Monitor::id);
  target.seen = std::move(report.seen);
  target.tip = report.tip;
  next.unread_count = saturating_add(next.unread_count, kept.size());
  if (!kept.empty()) {
    const CommitRecord& newest = kept.front();
    next.latest_update = LatestUpdate{monitor.id,         monitor.name,        monitor.remote + "/" + monitor.branch,
                                      newest.author_name, newest.author_email, newest.date};
  }

  bool changed = target.tip != monitor.tip || target.seen != monitor.seen ||
                 next.latest_update != state.config.latest_update || next.unread_count != state.config.unread_count;
  if (changed) {
    if (Status saved = save_config(*state.store, next); !saved) {
      runtime.notice = std::string(kProgressSaveFailed) + saved.error();
      write_diagnostic(state, JsonObject{{"type", "state_save_failed"}, {"id", monitor.id}});
      render_view(state);
      return;
    }
    clear_status_message(state);
  }
  state.config = std::move(next);

  if (report.note) {
    runtime.notice = *report.note;
  } else if (report.rebaselined) {
    runtime.notice = kBranchHistoryRewritten;
  } else {
    runtime.notice.clear();
  }

  if (!kept.empty()) {
    raise_alert(state, monitor, kept);
  } else {
    write_diagnostic(state, JsonObject{{"type", "check_complete"},
                                       {"id", monitor.id},
                                       {"baseline", report.first_check},
                                       {"rewritten", report.rebaselined},
                                       {"new", 0}});
  }
  refresh_history(state, monitor.id);
  render_view(state);
}

}  // namespace bb
