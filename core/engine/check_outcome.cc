/*
 * Turns a finished check into saved state, an alert and a fresh view. An outcome must first match
 * the schedule entry; a stale one is dropped. From a good report the ignored authors' commits are
 * removed, then tip, seen set and unread count change in the live Config and are saved. Author
 * list, notice, notification and history refresh follow only after that save, or when there was
 * nothing to save. A failed save restores the old values and skips the alert, so no alert
 * announces progress that would be lost on restart.
 */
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
#include "core/git/author_identity.h"
#include "core/state/catalog.h"
#include "core/state/message_keys.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

uint64_t saturating_add(uint64_t a, uint64_t b) {
  // Comparing with `limit - b` avoids the overflow it guards against: for a = max - 1 and b = 2, a
  // exceeds max - 2 and the result is max.
  uint64_t limit = std::numeric_limits<uint64_t>::max();
  return a > limit - b ? limit : a + b;
}

// Applies the schedule rules for an outcome; false when the outcome is stale and must be
// dropped.
bool accept_outcome(EngineState& state, const Monitor& monitor, uint64_t token) {
  auto found = state.schedule.find(monitor.id);
  // An outcome that does not belong to the check now in flight leaves the entry untouched;
  // clearing the flag for it would release a different check that is still running.
  if (found == state.schedule.end() || !found->second.in_flight || found->second.running_token != token) {
    return false;
  }
  ScheduleEntry& entry = found->second;
  // The check is over even if its result is dropped below, so the flag is cleared before the token
  // and pause tests. Otherwise the monitor would stay marked as busy.
  entry.in_flight = false;
  bool recheck = entry.recheck;
  entry.recheck = false;
  if (entry.token != token || monitor.paused) return false;
  // A recheck requested during the run makes the next check due at once. Otherwise the interval
  // counts from the finish: with 9 minutes, a check that ends at 10:00 is due again at 10:09.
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
  Monitor* target = state.find_monitor(finished.monitor_id);
  // The monitor was removed while its check ran, so there is no entry to update and nothing to
  // draw.
  if (target == nullptr) return;
  if (!accept_outcome(state, *target, finished.token)) {
    render_view(state);
    return;
  }
  MonitorRuntime& runtime = state.runtime[target->id];

  if (!finished.result) {
    // Tip and seen set stay as they were, so the failure loses no commits. accept_outcome has
    // already set the time of the next attempt.
    runtime.notice = finished.result.error();
    write_diagnostic(state, JsonObject{{"type", "check_failed"}, {"id", target->id}});
    render_view(state);
    return;
  }
  CheckReport& report = *finished.result;

  // The whole history behind the old tip is already in the author list; the new commits bring
  // the rest.
  const bool authors_follow = !report.rebaselined && !report.first_check && report.tip != target->tip &&
                              runtime.authors_tip == target->tip;
  std::vector<Author> authors;
  // Computed now because the loop below moves commits out of the report, but stored only after the
  // save so that a failed one leaves the old list and its tip together.
  if (authors_follow) authors = with_newer_authors(report.commits, runtime.authors);

  std::vector<CommitRecord> kept;
  for (CommitRecord& commit : report.commits) {
    // Ignored commits are left out of the count and the alert only. The report's tip and seen set
    // still cover them.
    if (!is_ignored_author(state.config, target->path, commit.author_name, commit.author_email)) {
      kept.push_back(std::move(commit));
    }
  }

  // The new baseline goes into the live Config and is taken back when it cannot be saved: a
  // copy of the whole Config per outcome would cost as much as every monitor's seen set.
  Config& config = state.config;
  std::optional<std::string> old_tip = target->tip;
  const uint64_t old_unread = config.unread_count;
  std::optional<LatestUpdate> old_update = config.latest_update;
  const bool seen_changed = report.seen != target->seen;
  config.unread_count = saturating_add(config.unread_count, kept.size());
  if (!kept.empty()) {
    const CommitRecord& newest = kept.front();
    config.latest_update = LatestUpdate{target->id,         target->name,        target->remote + "/" + target->branch,
                                        newest.author_name, newest.author_email, newest.date};
  }
  // Without a change nothing is written, and an earlier status message stays because no save has
  // succeeded.
  const bool changed = report.tip != old_tip || seen_changed || config.latest_update != old_update ||
                       config.unread_count != old_unread;
  if (changed) {
    target->tip = report.tip;
    // Swapping avoids copying the sets and leaves the old one in the report, so the same swap on
    // the failure path restores it.
    if (seen_changed) std::swap(target->seen, report.seen);
    if (Status saved = save_config(*state.store, config); !saved) {
      target->tip = std::move(old_tip);
      if (seen_changed) std::swap(target->seen, report.seen);
      config.unread_count = old_unread;
      config.latest_update = std::move(old_update);
      runtime.notice = std::string(kProgressSaveFailed) + saved.error();
      write_diagnostic(state, JsonObject{{"type", "state_save_failed"}, {"id", target->id}});
      render_view(state);
      return;
    }
    clear_status_message(state);
  }

  if (authors_follow) {
    runtime.authors = std::move(authors);
    // Moving this tip along with the list lets the next check extend it again.
    runtime.authors_tip = target->tip;
  }

  // The report's own note takes precedence over the rewrite notice; with neither, the notice of an
  // earlier failure is cleared.
  if (report.note) {
    runtime.notice = *report.note;
  } else if (report.rebaselined) {
    runtime.notice = kBranchHistoryRewritten;
  } else {
    runtime.notice.clear();
  }

  const std::string monitor_id = target->id;
  if (!kept.empty()) {
    raise_alert(state, *target, kept);
  } else {
    write_diagnostic(state, JsonObject{{"type", "check_complete"},
                                       {"id", monitor_id},
                                       {"baseline", report.first_check},
                                       {"rewritten", report.rebaselined},
                                       {"new", 0}});
  }
  refresh_history(state, monitor_id);
  render_view(state);
}

}  // namespace bb
