// Save-then-adopt: a change is applied to a copy of the configuration, the copy is saved, and only
// a saved copy replaces the configuration.
#pragma once

#include <functional>

#include "core/engine/engine_state.h"

namespace bb {

// What a successful save does to the status message: it clears it, down to a startup notice
// that the user has not had the chance to see yet.
void clear_status_message(EngineState& state);

// Saves `next` and adopts it on success, clearing the status message; on failure the status
// message becomes the save's error. No render.
bool save_and_adopt(EngineState& state, Config next);

// Applies `change` to a copy, saves and adopts it as above, then renders. True when saved.
bool update_config(EngineState& state, const std::function<void(Config&)>& change);

}  // namespace bb
