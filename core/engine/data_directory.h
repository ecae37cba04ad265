// Where the application keeps its state: BBL_DATA_DIR when set (even empty), else the XDG data
// folder, else HOME's ".local/share", else that path relative to the working directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace bb {

inline constexpr const char* kDataFolderName = "Brookbell Lantern";

struct DataDirectoryEnvironment {
  std::optional<std::string> bbl_data_dir;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
};

DataDirectoryEnvironment data_directory_environment();

std::filesystem::path resolve_data_directory(const DataDirectoryEnvironment& environment);

}  // namespace bb
