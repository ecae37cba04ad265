// The complete view the front end shows, rendered from the engine state as one compact JSON text
// after every change. Rendering reads the state and never changes it.
#pragma once

#include <string>

#include "core/engine/engine_state.h"

namespace bb {

std::string build_view_model(const EngineState& state);

// Builds the view and hands it to the front end.
void render_view(const EngineState& state);

}  // namespace bb
