/*
 * Subscribes to logind's sleep signal on the system bus for as long as the object lives, and
 * passes the end of a sleep on to the core as a platform event.
 */
#include "frontend/services/wake_watcher.h"

#include <QDBusConnection>
#include <QJsonObject>

#include "frontend/desktop/core_link.h"

namespace bb::services {
namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSignal = QStringLiteral("PrepareForSleep");

}  // namespace

WakeWatcher::WakeWatcher(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::systemBus();
  connected_ = bus.isConnected() && bus.connect(kService, kPath, kInterface, kSignal, this, SLOT(prepare_for_sleep(bool)));
}

WakeWatcher::~WakeWatcher() {
  if (connected_) {
    QDBusConnection::systemBus().disconnect(kService, kPath, kInterface, kSignal, this, SLOT(prepare_for_sleep(bool)));
  }
}

void WakeWatcher::prepare_for_sleep(bool going_to_sleep) {
  if (going_to_sleep) {
    awake_ = false;
    return;
  }
  // awake_ starts out false, so the first false posts an event even with no true before it; true,
  // false, false posts one.
  if (awake_) return;
  awake_ = true;
  bb::desktop::post_platform_event({{"type", "wake"}});
}

}  // namespace bb::services
