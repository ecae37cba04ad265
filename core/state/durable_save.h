// Crash-safe saving of the state file with a backup of the last valid state, and the choice of
// state at startup.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/config.h"
#include "core/state/repository_keys.h"
#include "core/state/result.h"

namespace bb {

inline constexpr const char* kStateFileName = "state.json";
inline constexpr const char* kBackupFileName = "state.previous.json";

// What identifies one version of a file: a file changed or replaced since differs in at least one.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Where saves go. Without a data directory saving is off for the life of the process.
struct SaveTarget {
  std::optional<std::filesystem::path> data_directory;
  // Serializes whole saves, from validation to the last write.
  std::mutex save_lock;
  // The state file as the last save left it. While it is still that file it is known to be
  // valid and is not read again before it becomes the backup.
  std::optional<FileIdentity> last_written = std::nullopt;
};

struct StartupState {
  std::optional<std::filesystem::path> data_directory;  // none: saving is off
  Config config;
  std::optional<MessageKey> notice;
};

// Replaces dir/name with `bytes` through a temporary file, flushed to the device.
Status write_file_atomically(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

// Validates and writes `config` as state.json, first copying a valid current state.json to
// state.previous.json. `keys` gives the monitors' repository keys (see repository_keys.h).
Status save_config(SaveTarget& target, const Config& config);
Status save_config(SaveTarget& target, const Config& config, RepositoryKeys& keys);

StartupState load_state_at_startup(const std::filesystem::path& dir);

// Deletes the temporary files of state.json and state.previous.json that a killed save left in
// `dir`. Only safe while this process holds the instance lock.
void remove_stale_temporary_files(const std::filesystem::path& dir);

}  // namespace bb
