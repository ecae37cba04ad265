/*
 * Switches the desktop services on and off as a group and routes named actions to them. The shared
 * active flag guards every entry point: start raises it before creating anything, stop lowers it
 * before tearing down, and actions and the alert return early without it. Notification and login
 * state are refreshed at start and again whenever the application becomes active.
 */
#include "frontend/services/system_services.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageBox>
#include <QPointer>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/login_item.h"
#include "frontend/services/notifications.h"
#include "frontend/services/sandbox_access.h"
#include "frontend/services/sound_player.h"
#include "frontend/services/wake_watcher.h"

namespace bb::services {
namespace {

using bb::desktop::post_platform_event;
using bb::desktop::services_active;

// Main thread only.
QPointer<WakeWatcher> wake_watcher;
// Kept because the slot is a free function, which can be disconnected only through this handle.
QMetaObject::Connection became_active;
// Not reset by a stop, so a restart of the services does not bring the alert back.
bool git_missing_shown = false;

void refresh_on_activation(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) return;
  refresh_notification_settings();
  refresh_login_settings();
}

// The program carries its own git in a sandboxed build or when a "git" lies beside it.
bool carries_own_git() {
  // A folder named "git" does not count.
  return sandboxed_build() || QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/git")).isFile();
}

}  // namespace

void start_system_services() {
  if (services_active()) return;
  bb::desktop::set_services_active(true);
  start_sound_player();
  start_notifications();
  // The application owns the watcher; the QPointer turns null if it is destroyed first, which
  // makes the delete at shutdown harmless.
  wake_watcher = new WakeWatcher(qApp);
  became_active = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, &refresh_on_activation);
  refresh_notification_settings();
  refresh_login_settings();
  post_platform_event({{"type", "system_ready"}});
}

void stop_system_services() {
  if (!services_active()) return;
  bb::desktop::set_services_active(false);
  QObject::disconnect(became_active);
  delete wake_watcher.data();
  stop_notifications();
  stop_sound_player();
}

void run_system_action(const QString& action) {
  if (!services_active()) return;
  if (action == QLatin1String("choose_sound")) {
    choose_sound();
  } else if (action == QLatin1String("preview_sound") || action == QLatin1String("reset_sound")) {
    // The action name is itself the event type; nothing is played here.
    post_platform_event({{"type", action}});
  } else if (action == QLatin1String("open_notification_settings")) {
    open_notification_settings();
  } else if (action == QLatin1String("test_notification")) {
    start_test_notification();
  }
  // "open_login_settings" has nothing to open: an autostart entry never waits for approval.
}

void show_missing_git_alert() {
  if (!services_active() || git_missing_shown) return;
  git_missing_shown = true;
  bool own = carries_own_git();
  QString message = own ? BBLL("应用内置 Git 无法运行") : BBLL("未找到可用的 Git");
  auto* alert = new QMessageBox(QMessageBox::Warning, message, message);
  alert->setObjectName(QStringLiteral("git_missing_alert"));
  alert->setInformativeText(own ? BBLL("请重新打开或重新安装 Brookbell。现有监控配置会保留。")
                                : BBLL("Brookbell 需要使用本机 Git。请先安装 Git 或 Xcode Command Line Tools，然后重新打开应用。现有监控配置会保留。"));
  alert->addButton(BBLL("好"), QMessageBox::AcceptRole);
  // The alert has no parent, so closing it is what frees it.
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // Application-modal without nesting an event loop, so the engine's answers keep flowing.
  alert->setWindowModality(Qt::ApplicationModal);
  alert->show();
  alert->raise();
  alert->activateWindow();
}

}  // namespace bb::services
