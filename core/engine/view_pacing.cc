#include "core/engine/view_pacing.h"

#include <algorithm>

#include "core/engine/view_model.h"
#include "frontend/bridge.h"

namespace bb {

void render_view_now(EngineState& state) {
  std::string view = build_view_model(state);
  bbl_render(view.c_str());
  state.view.stale = false;
  state.view.urgent = false;
  auto spacing = std::chrono::duration<double>(static_cast<double>(view.size()) / kViewBytesPerSecond);
  state.view.next_allowed =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(spacing);
}

void render_view(EngineState& state) {
  if (state.view.in_turn) {
    state.view.stale = true;
  } else {
    render_view_now(state);
  }
}

void begin_view_turn(EngineState& state) { state.view.in_turn = true; }

void mark_view_urgent(EngineState& state) { state.view.urgent = true; }

void end_view_turn(EngineState& state) {
  state.view.in_turn = false;
  if (!state.view.stale) {
    state.view.urgent = false;
    return;
  }
  if (state.view.urgent || std::chrono::steady_clock::now() >= state.view.next_allowed) render_view_now(state);
}

std::chrono::milliseconds view_wait(const EngineState& state, std::chrono::milliseconds wait) {
  if (!state.view.stale) return wait;
  auto until = std::chrono::ceil<std::chrono::milliseconds>(state.view.next_allowed - std::chrono::steady_clock::now());
  return std::clamp(until, std::chrono::milliseconds(0), wait);
}

}  // namespace bb
