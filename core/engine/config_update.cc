/*
 * Changes the configuration by saving a copy first, so that a failed save leaves the engine's
 * state as it was apart from the status message.
 */
#include "core/engine/config_update.h"

#include "core/engine/view_model.h"

namespace bb {

void clear_status_message(EngineState& state) { state.status_message = state.startup_notice; }

bool save_and_adopt(EngineState& state, Config next) {
  if (Status saved = save_config(*state.store, next); !saved) {
    state.status_message = saved.error();
    return false;
  }
  state.config = std::move(next);
  clear_status_message(state);
  return true;
}

bool update_config(EngineState& state, const std::function<void(Config&)>& change) {
  Config next = state.config;
  change(next);
  bool saved = save_and_adopt(state, std::move(next));
  // Runs whether or not the save worked, since either outcome can change the status message.
  render_view(state);
  return saved;
}

}  // namespace bb
