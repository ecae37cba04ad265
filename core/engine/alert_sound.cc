/*
 * Turns the sound settings into one text request for the front end.
 */
#include "core/engine/alert_sound.h"

#include "core/state/vocabularies.h"
#include "frontend/bridge.h"

namespace bb {

std::string alert_sound_request(const Config& config) {
  if (config.sound_path) return *config.sound_path;
  std::string_view preset = sound_preset_or_default(config.sound_preset).id;
  // Compared after the lookup, so any setting that resolves to the default yields empty text.
  if (preset == kDefaultSoundPreset) return {};
  return "preset:" + std::string(preset);
}

void play_alert_sound(const EngineState& state, bool preview) {
  if (!preview && !state.config.sound_enabled) return;
  std::string sound = alert_sound_request(state.config);
  // The passed pointer is valid only until this function returns.
  bbl_play_sound(sound.c_str(), preview ? 1 : 0);
}

}  // namespace bb
