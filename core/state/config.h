// The records that make up the persisted state.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/state/seen_commits.h"

namespace bb {

// A commit author identity: an ignore rule, or an entry in an author list.
struct Author {
  std::string name;
  std::string email;
  bool operator==(const Author&) const = default;
};

// A remote branch as offered to and chosen by the monitor form.
struct Branch {
  std::string remote;
  std::string branch;
  bool operator==(const Branch&) const = default;
};

// Which parts the menu-bar title shows.
struct MenuBarFields {
  bool repository = true;
  bool branch = true;
  bool author = true;
  bool time = true;
  bool short_branch = true;
  bool operator==(const MenuBarFields&) const = default;
};

// The update remembered for the menu bar.
struct LatestUpdate {
  std::string monitor_id;
  std::string name;
  std::string branch;  // remote and branch joined by "/"
  std::string author;
  std::string email;
  std::string date;
  bool operator==(const LatestUpdate&) const = default;
};

// One watched remote branch of one local repository.
struct Monitor {
  std::string id;
  std::string name;
  std::string path;
  std::string remote;
  std::string branch;
  bool paused = false;
  // The accepted baseline; none until the first successful check.
  std::optional<std::string> tip;
  SeenCommits seen;
  bool operator==(const Monitor&) const = default;
};

// The range of `history_limit`: how many commits the panel may show per repository.
inline constexpr uint32_t kSmallestHistoryLimit = 5;
inline constexpr uint32_t kLargestHistoryLimit = 20;

// Everything that survives a restart; the content of state.json.
struct Config {
  std::vector<Monitor> monitors;
  std::vector<std::string> pinned_repositories;
  uint32_t history_limit = 10;
  // Keyed by a monitor's path exactly as stored.
  std::map<std::string, std::vector<Author>> ignored_authors;
  uint32_t check_interval = 1;
  uint64_t unread_count = 0;
  std::string language = "system";
  std::optional<std::string> sound_path;
  std::string sound_preset = "glass";
  bool sound_enabled = true;
  bool show_latest_commit = false;
  MenuBarFields menu_bar_fields;
  std::optional<LatestUpdate> latest_update;
  uint64_t next_id = 1;
  bool operator==(const Config&) const = default;
};

}  // namespace bb
