/*
 * Hands the path to check_config_file and formats its summary or error for the caller's streams.
 */
#include "core/engine/check_state.h"

#include "core/state/catalog.h"
#include "core/state/state_file.h"

namespace bb {

int check_state_file(const std::string& path, std::FILE* out, std::FILE* err) {
  Result<StateSummary> summary = check_config_file(path);
  if (!summary) {
    // The error is itself a catalog key, so the English text is looked up from it.
    std::string line = summary.error() + " (" + translate("en", summary.error()) + ")\n";
    std::fputs(line.c_str(), err);
    return 1;
  }
  std::fprintf(out, "valid: %zu monitors, %zu remembered commits\n", summary->monitors,
               summary->remembered_commits);
  return 0;
}

}  // namespace bb
