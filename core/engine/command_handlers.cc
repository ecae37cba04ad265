/*
 * Dispatches each user command by its type, either to a handler in this namespace, to a function
 * of another engine component, or directly to the front end's bridge. Handlers that change
 * settings edit a copy of the configuration, and the live one is replaced only once that copy has
 * been saved. Pause, pin and removal take a monitor id but act on the repository path behind it,
 * so monitors that share a path change together. Schedules and runtime data are touched only after
 * a successful save, and the view is rendered last so that it shows either the new state or the
 * error.
 */
#include "core/engine/command_handlers.h"

#include <algorithm>
#include <vector>

#include "core/engine/alert_sound.h"
#include "core/engine/config_update.h"
#include "core/engine/history_refresh.h"
#include "core/engine/monitor_form.h"
#include "core/engine/scheduler.h"
#include "core/engine/sound_import.h"
#include "core/engine/view_model.h"
#include "core/state/message_keys.h"
#include "core/state/vocabularies.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

// The ids of every monitor of the repository of monitor `id`, in configuration order; empty when
// there is no such monitor.
std::vector<std::string> repository_monitor_ids(const Config& config, const std::string& path) {
  std::vector<std::string> ids;
  for (const Monitor& monitor : config.monitors) {
    if (monitor.path == path) ids.push_back(monitor.id);
  }
  return ids;
}

void toggle_pause(EngineState& state, const std::string& id) {
  const Monitor* named = state.find_monitor(id);
  if (named == nullptr) return;
  // Copied because `named` points into the live configuration, which save_and_adopt replaces.
  const std::string path = named->path;
  std::vector<std::string> ids = repository_monitor_ids(state.config, path);
  Config next = state.config;
  // One running monitor is enough to pause the whole repository; it resumes only when all are
  // paused. With one running and one paused, the first toggle pauses both and the second resumes
  // both.
  bool any_running = std::ranges::any_of(next.monitors, [&](const Monitor& m) { return m.path == path && !m.paused; });
  for (Monitor& monitor : next.monitors) {
    if (monitor.path == path) monitor.paused = any_running;
  }
  // Schedules restart only for an adopted change; after a failed save the monitors keep their
  // current timing.
  if (save_and_adopt(state, std::move(next))) {
    for (const std::string& monitor_id : ids) reset_schedule(state, monitor_id);
  }
  // Rendered on failure too, since the status message then holds the save's error.
  render_view(state);
}

void remove_monitor(EngineState& state, const std::string& id) {
  const Monitor* named = state.find_monitor(id);
  if (named == nullptr) return;
  const std::string path = named->path;
  // Collected while the monitors still exist: the ids are needed below, after the configuration
  // has lost them.
  std::vector<std::string> ids = repository_monitor_ids(state.config, path);
  Config next = state.config;
  std::erase_if(next.monitors, [&](const Monitor& monitor) { return monitor.path == path; });
  std::erase(next.pinned_repositories, path);
  next.ignored_authors.erase(path);
  // The latest update records a monitor id, not a path, so it is matched against all ids of the
  // repository.
  if (next.latest_update && std::ranges::find(ids, next.latest_update->monitor_id) != ids.end()) {
    next.latest_update.reset();
  }
  if (save_and_adopt(state, std::move(next))) {
    // These maps are keyed by monitor id and lie outside the saved configuration, so they are
    // cleaned separately, and only once the removal holds.
    for (const std::string& monitor_id : ids) {
      state.runtime.erase(monitor_id);
      state.schedule.erase(monitor_id);
    }
  }
  render_view(state);
}

void toggle_pin(EngineState& state, const std::string& id) {
  const Monitor* named = state.find_monitor(id);
  if (named == nullptr) return;
  const std::string path = named->path;
  update_config(state, [&](Config& config) {
    auto pinned = std::ranges::find(config.pinned_repositories, path);
    if (pinned != config.pinned_repositories.end()) {
      config.pinned_repositories.erase(pinned);
    } else {
      // A new pin goes to the front: pinning /a when /b is pinned gives /a, /b.
      config.pinned_repositories.insert(config.pinned_repositories.begin(), path);
    }
  });
}

void set_language(EngineState& state, const std::string& code) {
  if (find_language(code) == nullptr) {
    state.status_message = kInvalidLanguage;
    render_view(state);
    return;
  }
  update_config(state, [&](Config& config) { config.language = code; });
}

void set_check_interval(EngineState& state, uint32_t interval) {
  // Both ends are allowed: 1 and 60 pass, 0 and 61 are refused before anything is copied or saved.
  if (interval < 1 || interval > 60) {
    state.status_message = kInvalidCheckInterval;
    render_view(state);
    return;
  }
  Config next = state.config;
  next.check_interval = interval;
  // The running engine takes over the interval only after it is saved, and before the render
  // below.
  if (save_and_adopt(state, std::move(next))) apply_check_interval(state, interval);
  render_view(state);
}

struct CommandVisitor {
  EngineState& state;

  void operator()(const command::ListBranches& command) { list_branches(state, command); }
  void operator()(const command::SaveMonitor& command) { save_monitor(state, command); }
  void operator()(const command::TogglePause& command) { toggle_pause(state, command.id); }
  void operator()(const command::TogglePin& command) { toggle_pin(state, command.id); }
  void operator()(const command::RemoveMonitor& command) { remove_monitor(state, command.id); }
  void operator()(const command::History& command) { refresh_history(state, command.id); }
  void operator()(const command::SetSound& command) { import_sound(state, command.path); }
  void operator()(const command::SetSoundPreset& command) { choose_sound_preset(state, command.id); }
  void operator()(const command::SetLanguage& command) { set_language(state, command.id); }
  void operator()(const command::SetCheckInterval& command) { set_check_interval(state, command.interval); }
  void operator()(const command::SetHistoryLimit& command) {
    // No range check here: an error from the save leaves the old limit in place and becomes the
    // status message.
    update_config(state, [&](Config& config) { config.history_limit = command.count; });
  }
  void operator()(const command::SetSoundEnabled& command) {
    update_config(state, [&](Config& config) { config.sound_enabled = command.enabled; });
  }
  void operator()(const command::SetShowLatestCommit& command) {
    update_config(state, [&](Config& config) { config.show_latest_commit = command.enabled; });
  }
  void operator()(const command::SetMenuBarFields& command) {
    update_config(state, [&](Config& config) { config.menu_bar_fields = command.fields; });
  }
  void operator()(const command::SetLoginEnabled& command) { bbl_set_login_enabled(command.enabled ? 1 : 0); }
  void operator()(const command::RefreshSettings&) {
    bbl_refresh_notification_settings();
    bbl_refresh_login_settings();
  }
  void operator()(const command::PreviewSound&) { play_alert_sound(state, true); }
  void operator()(const command::ResetSound&) { choose_sound_preset(state, std::string(kDefaultSoundPreset)); }
};

}  // namespace

// std::visit needs an overload for each alternative of Command, so a new command without a handler
// does not compile.
void handle_command(EngineState& state, const Command& command) { std::visit(CommandVisitor{state}, command); }

}  // namespace bb
