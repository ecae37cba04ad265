/*
 * Decides at the end of each turn whether a stale view goes out or is held back. Inside a turn a
 * render request only marks the view stale; closing the turn renders it once when it is urgent,
 * the workers are idle or the pacing allows it, and otherwise leaves it stale for a later turn.
 * Each render derives the next limits from the size of the view it just wrote.
 */
#include "core/engine/view_pacing.h"

#include <algorithm>
#include <cmath>

#include "core/engine/view_model.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

using Clock = std::chrono::steady_clock;

Clock::duration seconds_for(size_t bytes, double bytes_per_second) {
  return std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / bytes_per_second));
}

// Nothing is left that could change the view on its own: the pass is over.
bool workers_idle(const EngineState& state) {
  return state.running_checks == 0 && state.running_history_reads == 0 && state.waiting_history_reads.empty();
}

bool may_render_worker_view(const EngineState& state, Clock::time_point now) {
  const ViewPacing& view = state.view;
  if (now >= view.stale_since + view.longest_hold) return true;
  return view.outcomes_since_render >= view.outcomes_per_render && now >= view.next_allowed;
}

}  // namespace

size_t outcomes_per_render(size_t view_bytes, size_t monitors) {
  // A 1 MiB view with 48 monitors gives 48 / 12 = 4 outcomes per render. With no monitors the
  // share is 0, and the minimum of 1 applies.
  double share = static_cast<double>(monitors) * static_cast<double>(view_bytes) / kViewBytesPerPass;
  return std::max<size_t>(1, static_cast<size_t>(std::ceil(share)));
}

void render_view_now(EngineState& state) {
  std::string view = build_view_model(state);
  bbl_render(view.c_str());
  ViewPacing& pacing = state.view;
  pacing.stale = false;
  pacing.urgent = false;
  pacing.outcomes_since_render = 0;
  pacing.outcomes_per_render = outcomes_per_render(view.size(), state.config.monitors.size());
  // For a 1 MiB view the next paced render may come after 0.5 s, and a stale one is held for at
  // most 8 s.
  pacing.next_allowed = Clock::now() + seconds_for(view.size(), kViewBytesPerSecond);
  pacing.longest_hold = seconds_for(view.size(), kSlowestViewBytesPerSecond);
}

void render_view(EngineState& state) {
  if (!state.view.in_turn) return render_view_now(state);
  // Only the first request sets the time; otherwise a steady stream of requests would keep pushing
  // the longest hold away.
  if (!state.view.stale) state.view.stale_since = Clock::now();
  state.view.stale = true;
}

void begin_view_turn(EngineState& state) { state.view.in_turn = true; }

void mark_view_urgent(EngineState& state) { state.view.urgent = true; }

void count_worker_outcome(EngineState& state) { ++state.view.outcomes_since_render; }

void end_view_turn(EngineState& state) {
  state.view.in_turn = false;
  if (!state.view.stale) {
    // Urgency ends with its turn, or it would let a later view with only worker outcomes skip the
    // pacing.
    state.view.urgent = false;
    return;
  }
  if (state.view.urgent || workers_idle(state) || may_render_worker_view(state, Clock::now())) {
    render_view_now(state);
  }
}

std::chrono::milliseconds view_wait(const EngineState& state, std::chrono::milliseconds wait) {
  const ViewPacing& view = state.view;
  if (!view.stale) return wait;
  Clock::time_point due = view.stale_since + view.longest_hold;
  // Before enough outcomes are in, reaching next_allowed permits no render, so waking for it would
  // be useless.
  if (view.outcomes_since_render >= view.outcomes_per_render) due = std::min(due, view.next_allowed);
  // Rounded up, so that the engine does not wake a fraction of a millisecond early and find the
  // view still held.
  auto until = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
  return std::clamp(until, std::chrono::milliseconds(0), wait);
}

}  // namespace bb
