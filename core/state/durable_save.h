// Crash-safe saving of the state file with a backup of the last valid state, and the choice of
// state at startup.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/config.h"
#include "core/state/result.h"

namespace bb {

inline constexpr const char* kStateFileName = "state.json";
inline constexpr const char* kBackupFileName = "state.previous.json";

// Where saves go. Without a data directory saving is off for the life of the process.
struct SaveTarget {
  std::optional<std::filesystem::path> data_directory;
  // Serializes whole saves, from validation to the last write.
  std::mutex save_lock;
};

struct StartupState {
  std::optional<std::filesystem::path> data_directory;  // none: saving is off
  Config config;
  std::optional<MessageKey> notice;
};

// Replaces dir/name with `bytes` through a temporary file, flushed to the device.
Status write_file_atomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

// Validates and writes `config` as state.json, first copying a valid current state.json to
// state.previous.json.
Status save_config(SaveTarget& target, const Config& config);

StartupState load_state_at_startup(const std::filesystem::path& dir);

// Deletes the temporary files of state.json and state.previous.json that a killed save left in
// `dir`. Only safe while this process holds the instance lock.
void remove_stale_temporary_files(const std::filesystem::path& dir);

}  // namespace bb
