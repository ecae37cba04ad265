/*
 * Takes a history read through its stages: refresh_history queues a request,
 * start_waiting_history_reads turns queued requests into worker jobs, and handle_history_loaded
 * applies the outcome or discards it. The loading flag and request number in MonitorRuntime tie
 * them together: a queued request or an outcome counts only while loading is set and the number
 * matches. An outcome that no longer fits the monitor leads back to refresh_history.
 */
#include "core/engine/history_refresh.h"

#include "core/engine/ignored_authors.h"
#include "core/engine/view_model.h"
#include "core/engine/worker_threads.h"

namespace bb {
namespace {

// A history read accepted less than this long ago, at the same tip, is not repeated.
constexpr std::chrono::seconds kHistoryFreshFor{60};

}  // namespace

void refresh_history(EngineState& state, const std::string& monitor_id) {
  const Monitor* monitor = state.find_monitor(monitor_id);
  if (!state.git || monitor == nullptr) return;
  auto found = state.runtime.find(monitor_id);
  if (found == state.runtime.end()) return;
  MonitorRuntime& runtime = found->second;
  if (!monitor->tip) {
    render_view(state);
    return;
  }
  // A request made during a read is dropped, not queued; if the tip has moved by then,
  // handle_history_loaded asks again.
  if (runtime.loading) return;

  bool links_only = runtime.history_tip == monitor->tip;
  // At an unchanged tip, 59 seconds after the last read this only renders and after 60 it reads
  // again; a moved tip is read whatever the age.
  if (links_only && runtime.loaded_at && state.now() - *runtime.loaded_at < kHistoryFreshFor) {
    render_view(state);
    return;
  }

  // The read waits its turn behind others; what it reads is decided when it starts.
  runtime.loading = true;
  // Must be set before the queue is worked off, which drops entries whose number does not match.
  runtime.history_request = state.history_counter++;
  state.waiting_history_reads.emplace_back(monitor_id, runtime.history_request);
  start_waiting_history_reads(state);
  render_view(state);
}

void start_waiting_history_reads(EngineState& state) {
  // Dropped requests take no slot: with a limit of 2 and one read running, two outdated entries at
  // the front do not hold up a valid third.
  while (state.running_history_reads < state.limits.history_reads && !state.waiting_history_reads.empty()) {
    auto [monitor_id, request] = std::move(state.waiting_history_reads.front());
    state.waiting_history_reads.pop_front();
    const Monitor* monitor = state.find_monitor(monitor_id);
    auto found = state.runtime.find(monitor_id);
    // Removed, edited or answered in the meantime.
    if (monitor == nullptr || !monitor->tip || found == state.runtime.end() || !found->second.loading ||
        found->second.history_request != request) {
      continue;
    }
    MonitorRuntime& runtime = found->second;
    HistoryJob job;
    job.path = monitor->path;
    job.remote = monitor->remote;
    job.tip = *monitor->tip;
    job.ignored_authors = ignored_authors_of(state.config, monitor->path);
    job.monitor_id = monitor->id;
    auto entry = state.schedule.find(monitor_id);
    // Comes back with the outcome, to reveal an edit, pause or resume during the read.
    job.token = entry == state.schedule.end() ? 0 : entry->second.token;
    job.request_id = request;
    job.links_only = runtime.history_tip == monitor->tip;
    job.with_authors = runtime.authors_tip != monitor->tip;
    if (!start_history_worker(state, std::move(job))) {
      // No thread now: the view stops showing a read that is not happening.
      runtime.loading = false;
      render_view(state);
      continue;
    }
    ++state.running_history_reads;
  }
}

void handle_history_loaded(EngineState& state, HistoryLoaded loaded) {
  auto found = state.runtime.find(loaded.monitor_id);
  if (found == state.runtime.end() || !found->second.loading ||
      found->second.history_request != loaded.request_id) {
    return;
  }
  MonitorRuntime& runtime = found->second;
  // Cleared before the test below, since refresh_history returns early while loading is set and
  // would not queue the repeat read.
  runtime.loading = false;

  const Monitor* monitor = state.find_monitor(loaded.monitor_id);
  auto entry = state.schedule.find(loaded.monitor_id);
  // Both comparisons are needed: an edit raises the token even if the tip stays, and a check can
  // move the tip without an edit.
  bool current = monitor != nullptr && entry != state.schedule.end() && entry->second.token == loaded.token &&
                 monitor->tip == loaded.tip;
  if (!current) {
    refresh_history(state, loaded.monitor_id);
    return;
  }

  runtime.web_base = std::move(loaded.web_base);
  // Set after a failed read too, but history_tip is not, so a failed first read of a new tip is
  // not held back for 60 seconds.
  runtime.loaded_at = state.now();
  if (auto* lists = std::get_if<HistoryLists>(&loaded.result)) {
    runtime.history = std::move(lists->history);
    runtime.recent = std::move(lists->recent);
    // When the outcome brings no authors, the kept list and its tip stay as they are.
    if (lists->authors) {
      runtime.authors = std::move(*lists->authors);
      runtime.authors_tip = loaded.tip;
    }
    runtime.history_tip = loaded.tip;
    runtime.history_error.clear();
  } else if (auto* error = std::get_if<MessageKey>(&loaded.result)) {
    runtime.history_error = *error;
  }
  render_view(state);
}

}  // namespace bb
