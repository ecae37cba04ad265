// The complete view the front end shows, rendered from the engine state as one compact JSON text
// after every change. Rendering reads the state and never changes it.
#pragma once

#include <string>

#include "core/engine/engine_state.h"

namespace bb {

std::string build_view_model(const EngineState& state);

// The view changed. Outside an engine turn it goes to the front end at once; inside one it is
// marked stale and goes out when the turn ends (see ViewPacing).
void render_view(EngineState& state);

// Builds the view and hands it to the front end now.
void render_view_now(EngineState& state);

}  // namespace bb
