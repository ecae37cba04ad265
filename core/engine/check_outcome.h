// What the engine does with the outcome of a check: move the baseline, count and remember new
// commits, and alert only after the new state was saved.
#pragma once

#include "core/engine/engine_state.h"

namespace bb {

void handle_check_finished(EngineState& state, CheckFinished finished);

}  // namespace bb
