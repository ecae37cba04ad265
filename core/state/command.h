// Commands: the user actions the front end sends to the core, one JSON object each, tagged by
// its "type" member. Each struct names its tag in kType.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/state/config.h"

namespace bb {
namespace command {

// List the remote branches of the repository at `path`; `token` comes back with the answer.
struct ListBranches {
  static constexpr std::string_view kType = "list_branches";
  std::string path;
  std::string token;
  bool operator==(const ListBranches&) const = default;
};

// Create monitors (no `id`) or edit monitor `id` for the repository at `path`.
struct SaveMonitor {
  static constexpr std::string_view kType = "save_monitor";
  std::optional<std::string> id;
  std::string path;
  std::vector<Branch> branches;
  // Not given leaves the stored ignore rules as they are; an empty list clears them.
  std::optional<std::vector<Author>> ignored_authors;
  std::string branch_token;
  std::string token;
  bool operator==(const SaveMonitor&) const = default;
};

struct TogglePause {
  static constexpr std::string_view kType = "toggle_pause";
  std::string id;
  bool operator==(const TogglePause&) const = default;
};

struct TogglePin {
  static constexpr std::string_view kType = "toggle_pin";
  std::string id;
  bool operator==(const TogglePin&) const = default;
};

struct RemoveMonitor {
  static constexpr std::string_view kType = "remove_monitor";
  std::string id;
  bool operator==(const RemoveMonitor&) const = default;
};

// Load the commit history of monitor `id`.
struct History {
  static constexpr std::string_view kType = "history";
  std::string id;
  bool operator==(const History&) const = default;
};

// Import the sound file at `path` as the custom alert sound.
struct SetSound {
  static constexpr std::string_view kType = "set_sound";
  std::string path;
  bool operator==(const SetSound&) const = default;
};

struct SetSoundPreset {
  static constexpr std::string_view kType = "set_sound_preset";
  std::string id;
  bool operator==(const SetSoundPreset&) const = default;
};

struct SetLanguage {
  static constexpr std::string_view kType = "set_language";
  std::string id;
  bool operator==(const SetLanguage&) const = default;
};

// Minutes between checks; the range is checked by the handler, not here.
struct SetCheckInterval {
  static constexpr std::string_view kType = "set_check_interval";
  uint32_t interval = 0;
  bool operator==(const SetCheckInterval&) const = default;
};

struct SetHistoryLimit {
  static constexpr std::string_view kType = "set_history_limit";
  uint32_t count = 0;
  bool operator==(const SetHistoryLimit&) const = default;
};

struct SetSoundEnabled {
  static constexpr std::string_view kType = "set_sound_enabled";
  bool enabled = false;
  bool operator==(const SetSoundEnabled&) const = default;
};

struct SetShowLatestCommit {
  static constexpr std::string_view kType = "set_show_latest_commit";
  bool enabled = false;
  bool operator==(const SetShowLatestCommit&) const = default;
};

struct SetMenuBarFields {
  static constexpr std::string_view kType = "set_menu_bar_fields";
  MenuBarFields fields;
  bool operator==(const SetMenuBarFields&) const = default;
};

struct SetLoginEnabled {
  static constexpr std::string_view kType = "set_login_enabled";
  bool enabled = false;
  bool operator==(const SetLoginEnabled&) const = default;
};

// Re-read the login-item and notification state.
struct RefreshSettings {
  static constexpr std::string_view kType = "refresh_settings";
  bool operator==(const RefreshSettings&) const = default;
};

// Play the current alert sound once.
struct PreviewSound {
  static constexpr std::string_view kType = "preview_sound";
  bool operator==(const PreviewSound&) const = default;
};

// Return to the default sound.
struct ResetSound {
  static constexpr std::string_view kType = "reset_sound";
  bool operator==(const ResetSound&) const = default;
};

}  // namespace command

using Command = std::variant<command::ListBranches, command::SaveMonitor, command::TogglePause, command::TogglePin,
                             command::RemoveMonitor, command::History, command::SetSound, command::SetSoundPreset,
                             command::SetLanguage, command::SetCheckInterval, command::SetHistoryLimit,
                             command::SetSoundEnabled, command::SetShowLatestCommit, command::SetMenuBarFields,
                             command::SetLoginEnabled, command::RefreshSettings, command::PreviewSound,
                             command::ResetSound>;

// The "type" tag of a command.
inline std::string_view command_type(const Command& command) {
  return std::visit([](const auto& variant) { return std::decay_t<decltype(variant)>::kType; }, command);
}

}  // namespace bb
