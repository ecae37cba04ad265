#include "core/engine/check_state.h"

#include "core/state/catalog.h"
#include "core/state/state_file.h"

namespace bb {

int check_state_file(const std::string& path, std::FILE* out, std::FILE* err) {
  Result<Config> config = load_config_file(path);
  if (!config) {
    std::string line = config.error() + " (" + translate("en", config.error()) + ")\n";
    std::fputs(line.c_str(), err);
    return 1;
  }
  size_t remembered = 0;
  for (const Monitor& monitor : config->monitors) remembered += monitor.seen.size();
  std::fprintf(out, "valid: %zu monitors, %zu remembered commits\n", config->monitors.size(), remembered);
  return 0;
}

}  // namespace bb
