// Carries out what the platform reports: readiness, wake, the panel, permissions, errors, quit.
#pragma once

#include "core/engine/engine_state.h"
#include "core/state/platform_event.h"

namespace bb {

// False only for quit: the engine then shuts down.
bool handle_event(EngineState& state, const PlatformEvent& event);

}  // namespace bb
