// Start at login through the XDG autostart entry
// $XDG_CONFIG_HOME/autostart/org.brookbell.Lantern.desktop, whose Exec is the program's absolute
// path. The entry is written atomically; "unavailable" means the autostart folder cannot be
// written. The file work runs on one background thread, one task at a time.
#pragma once

#include <QString>

#include <optional>

namespace bb::services {

struct LoginReport {
  QString status;  // "enabled", "disabled" or "unavailable"
  QString error;   // a message key, or empty
  bool operator==(const LoginReport&) const = default;
};

// $XDG_CONFIG_HOME (when absolute) or $HOME/.config, plus the entry's place; empty without either.
QString autostart_entry_path();

// The Exec value that runs `executable` with no arguments, quoted and escaped per the
// desktop-entry rules; nothing for a path that an entry cannot hold (control characters).
std::optional<QString> desktop_exec_value(const QString& executable);

// What the entry at `entry_path` says now.
LoginReport read_login_item(const QString& entry_path);
// Writes (enabled) or removes the entry, doing nothing when it already is as asked.
LoginReport change_login_item(const QString& entry_path, const QString& executable, bool enabled);

// The bridge's two requests; each answers with login_state.
void refresh_login_settings();
void set_login_enabled(bool enabled);

}  // namespace bb::services
