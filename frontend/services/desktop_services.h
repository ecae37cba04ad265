// The desktop services behind the bbl_ bridge: notifications, sounds, the login item, system
// hooks and folder access. The desktop bridge calls these on the main thread (except where noted);
// answers go back to the core through post_platform_event.
#pragma once

#include <QString>

#include <QJsonObject>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace bb::services {

// Set-up after the tray icon exists: notification server, wake and activation hooks, login state;
// ends with "system_ready". Shutdown stops posting events.
void system_setup();
void system_shutdown();
// "choose_sound", "preview_sound", "reset_sound", "test_notification" and the settings buttons'
// actions.
void system_menu_action(const QString& action);

void notify(const QString& monitor_id, const QString& title, const QString& body);
void request_notifications();
void refresh_notification_settings();

void play_sound(const QString& sound, bool preview);
void choose_sound();
// Called whenever the sound import panel closes, chosen or not.
void on_sound_dialog_closed(std::function<void()> handler);

void refresh_login_settings();
void set_login_enabled(bool enabled);

void show_git_missing();

// Worker threads, under the access lock.
std::int64_t repository_access(const char* path);
std::int32_t ssh_directory(char* buffer, std::size_t buffer_size);

// Folder access in sandboxed builds (no effect otherwise). bbl_run restores the kept grants of
// the initial view's repository paths before the loop and releases them at its end.
void restore_folder_access(const QJsonObject& initial_view);
void release_folder_access();
// The form's folder choice: the canonical path to watch, or nothing when it cannot be granted.
std::optional<QString> grant_repository_folder(const QString& chosen_path);
// The settings page's SSH folder buttons; the text is what the page shows instead of the SSH
// state (empty after a successful choice).
void choose_ssh_directory(QWidget* window, std::function<void(const QString& message)> done);
QString revoke_ssh_directory();

// Whether the desktop's notification settings can be opened (the button is hidden otherwise).
bool notification_settings_available();

}  // namespace bb::services
