// The console messages the subcommands send, and what they read from the answers.
#pragma once

#include <string>
#include <vector>

#include "core/state/config.h"
#include "core/state/json_value.h"

namespace bb::control {

std::string view_request();
std::string open_request();
std::string wake_request();
std::string list_branches_request(const std::string& path);
// Saves exactly `branches` as the repository's monitors, from the listing with `branch_token`;
// the ignore rules stay as they are.
std::string save_monitor_request(const std::string& repository, const std::vector<Branch>& branches,
                                 const std::string& branch_token);
// toggle_pause or remove_monitor
std::string monitor_request(std::string_view type, const std::string& id);

// A monitor as the view shows it.
struct ViewMonitor {
  std::string id;
  std::string name;
  std::string path;
  Branch branch;
  bool paused = false;
  bool loading = false;
  std::string status;
  // Null when it has none; points into the view.
  const JsonValue* latest_commit = nullptr;
};

std::vector<ViewMonitor> monitors_of_view(const JsonValue& view);

// A string member, or "" when it is absent or not a string.
std::string text_member(const JsonValue& value, std::string_view key);

// "remote/branch"
std::string branch_text(const Branch& branch);

}  // namespace bb::control
