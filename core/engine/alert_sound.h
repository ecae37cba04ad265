// Which sound the front end plays for an alert or a preview.
#pragma once

#include <string>

#include "core/engine/engine_state.h"
#include "core/state/config.h"

namespace bb {

// The imported file when there is one; "preset:" and the preset for any preset but the default;
// the empty text for the default sound.
std::string alert_sound_request(const Config& config);

// An alert (preview false) plays only when sounds are enabled; a preview always plays.
void play_alert_sound(const EngineState& state, bool preview);

}  // namespace bb
