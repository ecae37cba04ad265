// Stand-in services that answer as the console does: notifications authorised, no login item,
// every folder readable. Replaced service by service by the real implementations.
#include "frontend/services/desktop_services.h"

#include <QJsonObject>

#include "frontend/desktop/core_link.h"

namespace bb::services {
namespace {

using bb::desktop::post_platform_event;

void post_notification_state() {
  post_platform_event({{"type", "notification_state"}, {"disabled", false}, {"status", "authorized"}});
}

void post_login_state() {
  post_platform_event({{"type", "login_state"}, {"status", "unavailable"}, {"error", ""}});
}

}  // namespace

void system_setup() {
  bb::desktop::set_services_active(true);
  post_notification_state();
  post_login_state();
  post_platform_event({{"type", "system_ready"}});
}

void system_shutdown() { bb::desktop::set_services_active(false); }

void system_menu_action(const QString&) {}

void notify(const QString&, const QString&, const QString&) {}

void request_notifications() {
  post_platform_event({{"type", "notification_authorization"}, {"granted", true}});
}

void refresh_notification_settings() { post_notification_state(); }
bool notification_settings_available() { return false; }

void play_sound(const QString&, bool) {}

void choose_sound() {}

void refresh_login_settings() { post_login_state(); }

void set_login_enabled(bool) { post_login_state(); }

void show_git_missing() {}

std::int64_t repository_access(const char*) { return 1; }

std::int32_t ssh_directory(char* buffer, std::size_t buffer_size) {
  if (buffer != nullptr && buffer_size > 0) buffer[0] = '\0';
  return 0;
}

QString choose_ssh_directory(const QString&) {
  return QStringLiteral("无法授权，请选择含有效 known_hosts 的 SSH 配置文件夹。");
}
void revoke_ssh_directory() {}

}  // namespace bb::services
