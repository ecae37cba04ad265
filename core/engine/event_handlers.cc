/*
 * Turns platform events into changes of the engine state, front-end calls and diagnostic records.
 * handle_event dispatches on the event's type through EventVisitor, whose overloads act directly
 * or pass to the helpers above it; the returned bool tells the engine whether to go on. Status
 * words reported for notifications and login are reduced to a fixed set before they are stored.
 */
#include "core/engine/event_handlers.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/engine/alert_sound.h"
#include "core/engine/config_update.h"
#include "core/engine/diagnostics.h"
#include "core/engine/history_refresh.h"
#include "core/engine/scheduler.h"
#include "core/engine/view_model.h"
#include "core/state/catalog.h"
#include "core/state/message_keys.h"
#include "frontend/bridge.h"

namespace bb {
namespace {

constexpr std::array<std::string_view, 4> kNotificationStatuses{"not_determined", "authorized", "disabled",
                                                                 "denied"};
constexpr std::array<std::string_view, 4> kLoginStates{"enabled", "requires_approval", "disabled", "unavailable"};
constexpr std::string_view kUnknown = "unknown";

// The match is exact and case-sensitive: "denied" is kept, while "Authorized" or an empty text
// becomes "unknown".
template <size_t N>
std::string accepted_or_unknown(const std::array<std::string_view, N>& accepted, const std::string& text) {
  return std::string(std::ranges::find(accepted, text) != accepted.end() ? std::string_view(text) : kUnknown);
}

bool any_unpaused(const Config& config) {
  return std::ranges::any_of(config.monitors, [](const Monitor& monitor) { return !monitor.paused; });
}

void system_ready(EngineState& state) {
  state.system_ready = true;
  // Looping over copied ids keeps the iteration valid whatever refresh_history does to the state.
  std::vector<std::string> ids;
  for (const Monitor& monitor : state.config.monitors) ids.push_back(monitor.id);
  for (const std::string& id : ids) refresh_history(state, id);
  write_diagnostic(state, JsonObject{{"type", "system_ready"}});
  bbl_refresh_login_settings();
  // Without git the permission request below is skipped, even when there are unpaused monitors.
  if (!state.git) {
    bbl_show_git_missing();
    return;
  }
  // In self-test mode the self-test pass alone asks, once per process.
  if (!state.self_test && any_unpaused(state.config)) bbl_request_notifications();
}

void panel_opened(EngineState& state) {
  if (state.config.unread_count > 0) {
    // The count is cleared in a copy, so a failed save leaves the old count in state.config.
    Config next = state.config;
    next.unread_count = 0;
    // Comes before startup_notice is cleared, so this save still leaves the notice in
    // status_message for the panel now opening.
    save_and_adopt(state, std::move(next));
  }
  // Seen now: the next successful save may clear it.
  state.startup_notice.clear();
  render_view(state);
}

void self_test_notification(const EngineState& state) {
  std::string language = resolve_language(state.config.language);
  std::string title = format_message(language, kTestNotificationTitle, {});
  std::string body = format_message(language, kTestNotificationBody, {});
  bbl_notify("system-test", title.c_str(), body.c_str());
  bbl_play_sound("", 1);
}

struct EventVisitor {
  EngineState& state;

  bool operator()(const event::SystemReady&) {
    system_ready(state);
    return true;
  }
  bool operator()(const event::Wake&) {
    make_all_due_after_wake(state);
    write_diagnostic(state, JsonObject{{"type", "wake_catchup"}});
    bbl_refresh_notification_settings();
    return true;
  }
  bool operator()(const event::PanelOpened&) {
    panel_opened(state);
    return true;
  }
  bool operator()(const event::NotificationState& event) {
    // Stored independently of the status word: an unrecognized status with disabled set gives
    // "unknown" and true.
    state.notification_disabled = event.disabled;
    state.notification_status = accepted_or_unknown(kNotificationStatuses, event.status);
    render_view(state);
    write_diagnostic(state, JsonObject{{"type", "notification_state"},
                                       {"disabled", event.disabled},
                                       {"status", state.notification_status}});
    return true;
  }
  bool operator()(const event::LoginState& event) {
    state.login_state = accepted_or_unknown(kLoginStates, event.status);
    state.login_error = event.error;
    render_view(state);
    return true;
  }
  bool operator()(const event::NotificationOpen& event) {
    // Returns quietly for an id without a monitor, so the panel opens for a removed one too.
    refresh_history(state, event.id);
    bbl_show_panel(event.id.c_str());
    return true;
  }
  bool operator()(const event::NotificationAuthorization& event) {
    write_diagnostic(state, JsonObject{{"type", "notification_authorization"}, {"granted", event.granted}});
    // The answer does not matter here: a refusal leads to the test notification as well.
    if (state.self_test) self_test_notification(state);
    return true;
  }
  bool operator()(const event::NotificationError& event) { return show_message(event.message); }
  bool operator()(const event::SoundError& event) { return show_message(event.message); }
  bool operator()(const event::ProtocolError& event) { return show_message(event.message); }
  bool operator()(const event::Quit&) { return false; }
  bool operator()(const event::Diagnostic& event) {
    write_diagnostic(state, event.payload);
    return true;
  }

  // Replaces the message on show but not startup_notice, so a later successful save can bring the
  // notice back.
  bool show_message(const std::string& message) {
    state.status_message = message;
    render_view(state);
    return true;
  }
};

}  // namespace

// A new PlatformEvent alternative needs its own overload in EventVisitor, or this does not
// compile.
bool handle_event(EngineState& state, const PlatformEvent& event) { return std::visit(EventVisitor{state}, event); }

}  // namespace bb
