// Choosing the alert sound: importing a file into the data directory's "Sounds" folder, or
// picking a built-in preset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/engine/engine_state.h"

namespace bb {

// The file name an imported sound gets: "custom-", the wall-clock nanoseconds, "." and the
// source's extension when it is a short run of ASCII letters and digits, else "audio".
std::string imported_sound_name(std::string_view source_file_name, int64_t wall_clock_nanoseconds);

void import_sound(EngineState& state, const std::string& path);
void choose_sound_preset(EngineState& state, const std::string& preset);

}  // namespace bb
