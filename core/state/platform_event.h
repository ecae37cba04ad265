// Platform events: what the front end reports about the platform (readiness, wake, quit,
// notification and login-item state, sound errors, diagnostics), one JSON object each, tagged by
// its "type" member. Each struct names its tag in kType.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/state/json_value.h"

namespace bb {
namespace event {

// The front end has finished starting; checks may begin.
struct SystemReady {
  static constexpr std::string_view kType = "system_ready";
  bool operator==(const SystemReady&) const = default;
};

// The machine woke from sleep.
struct Wake {
  static constexpr std::string_view kType = "wake";
  bool operator==(const Wake&) const = default;
};

struct PanelOpened {
  static constexpr std::string_view kType = "panel_opened";
  bool operator==(const PanelOpened&) const = default;
};

// Current notification permission: whether alerts are off, and the permission status text.
struct NotificationState {
  static constexpr std::string_view kType = "notification_state";
  bool disabled = false;
  std::string status;
  bool operator==(const NotificationState&) const = default;
};

// Current start-at-login state and, if any, the error text.
struct LoginState {
  static constexpr std::string_view kType = "login_state";
  std::string status;
  std::string error;
  bool operator==(const LoginState&) const = default;
};

// The user opened a delivered notification; `id` is the identifier attached to it.
struct NotificationOpen {
  static constexpr std::string_view kType = "notification_open";
  std::string id;
  bool operator==(const NotificationOpen&) const = default;
};

// Answer to the notification permission request.
struct NotificationAuthorization {
  static constexpr std::string_view kType = "notification_authorization";
  bool granted = false;
  bool operator==(const NotificationAuthorization&) const = default;
};

struct NotificationError {
  static constexpr std::string_view kType = "notification_error";
  std::string message;
  bool operator==(const NotificationError&) const = default;
};

struct SoundError {
  static constexpr std::string_view kType = "sound_error";
  std::string message;
  bool operator==(const SoundError&) const = default;
};

// The user chose to quit.
struct Quit {
  static constexpr std::string_view kType = "quit";
  bool operator==(const Quit&) const = default;
};

// A message could not be understood. The core makes these itself for malformed input, with
// `message` one of the two message keys for bad encoding and bad content.
struct ProtocolError {
  static constexpr std::string_view kType = "protocol_error";
  std::string message;
  bool operator==(const ProtocolError&) const = default;
};

// A diagnostic record from the front end, uninterpreted. Sent as "diagnostic", the payload is the
// object without its "type"; for a message of unknown or missing type it is the whole parsed
// value, "type" included, and need not be an object.
struct Diagnostic {
  static constexpr std::string_view kType = "diagnostic";
  JsonValue payload;
  bool operator==(const Diagnostic&) const = default;
};

}  // namespace event

using PlatformEvent =
    std::variant<event::SystemReady, event::Wake, event::PanelOpened, event::NotificationState, event::LoginState,
                 event::NotificationOpen, event::NotificationAuthorization, event::NotificationError,
                 event::SoundError, event::Quit, event::ProtocolError, event::Diagnostic>;

// The "type" tag of a platform event.
inline std::string_view platform_event_type(const PlatformEvent& platform_event) {
  return std::visit([](const auto& variant) { return std::decay_t<decltype(variant)>::kType; }, platform_event);
}

}  // namespace bb
