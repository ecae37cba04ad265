// The desktop services behind the bbl_ bridge: notifications, sounds, the login item, system
// hooks and folder access. The desktop bridge calls these on the main thread (except where noted);
// answers go back to the core through post_platform_event.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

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
// Whether "open_notification_settings" has a desktop settings program to open.
bool notification_settings_available();

void play_sound(const QString& sound, bool preview);
void choose_sound();

void refresh_login_settings();
void set_login_enabled(bool enabled);

void show_git_missing();

// Worker threads, under the access lock.
std::int64_t repository_access(const char* path);
std::int32_t ssh_directory(char* buffer, std::size_t buffer_size);
// Sandboxed builds: grants the folder the user chose as the SSH configuration folder; the empty
// text on success, else the message to show. Revoking forgets the granted folder.
QString choose_ssh_directory(const QString& path);
void revoke_ssh_directory();

}  // namespace bb::services
