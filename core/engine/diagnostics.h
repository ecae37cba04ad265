// The engine's diagnostic records: one JSON object per line when diagnostics are on.
#pragma once

#include "core/engine/engine_state.h"
#include "core/state/json_value.h"

namespace bb {

inline void write_diagnostic(const EngineState& state, const JsonValue& record) { state.diagnostics.write(record); }

}  // namespace bb
