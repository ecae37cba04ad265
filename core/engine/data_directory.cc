/*
 * Copies the environment into plain values first and picks the folder from that copy alone, so the
 * choice can be computed for any values given.
 */
#include "core/engine/data_directory.h"

#include <cstdlib>

namespace bb {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

}  // namespace

DataDirectoryEnvironment data_directory_environment() {
  return {variable("BBL_DATA_DIR"), variable("XDG_DATA_HOME"), variable("HOME")};
}

std::filesystem::path resolve_data_directory(const DataDirectoryEnvironment& environment) {
  if (environment.bbl_data_dir) return *environment.bbl_data_dir;
  // An empty or relative XDG value is skipped: "data" with HOME "/home/u" gives
  // "/home/u/.local/share/Brookbell Lantern". The empty test must precede front().
  if (environment.xdg_data_home && !environment.xdg_data_home->empty() &&
      environment.xdg_data_home->front() == '/') {
    return std::filesystem::path(*environment.xdg_data_home) / kDataFolderName;
  }
  std::filesystem::path relative = std::filesystem::path(".local/share") / kDataFolderName;
  if (environment.home) return std::filesystem::path(*environment.home) / relative;
  return relative;
}

}  // namespace bb
