/*
 * Looks a monitor up by id, scanning the configured list; the pointer refers into that list, so
 * adding or removing monitors can invalidate it.
 */
#include "core/engine/engine_state.h"

#include <algorithm>

namespace bb {

Monitor* EngineState::find_monitor(std::string_view id) {
  auto found = std::ranges::find(config.monitors, id, &Monitor::id);
  return found == config.monitors.end() ? nullptr : &*found;
}

const Monitor* EngineState::find_monitor(std::string_view id) const {
  auto found = std::ranges::find(config.monitors, id, &Monitor::id);
  return found == config.monitors.end() ? nullptr : &*found;
}

}  // namespace bb
