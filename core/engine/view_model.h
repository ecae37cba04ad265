// The complete view the front end shows, rendered from the engine state as one compact JSON text
// after every change. Rendering reads the state and never changes it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/engine/engine_state.h"

namespace bb {

std::string build_view_model(const EngineState& state);

// A commit message goes into the view as at most this many Unicode scalar values, "…" marking a
// cut (a notification shows as many): the panel lays out no more than that, and a commit with a huge
// message then costs every view, its transfer and its reading what an ordinary commit does.
inline constexpr size_t kViewMessageLimit = 800;
std::string view_message(std::string_view message);

// The view changed. Outside an engine turn it goes to the front end at once; inside one it is
// marked stale and goes out when the turn ends (see ViewPacing).
void render_view(EngineState& state);

// Builds the view and hands it to the front end now.
void render_view_now(EngineState& state);

}  // namespace bb
