#include "frontend/desktop/tray_host.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

namespace bb::desktop {
namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
// XEmbed trays announce themselves only through an X selection, so that is asked again while
// no host is known.
constexpr int kPollMs = 1000;

bool ask_status_notifier_host() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  QDBusReply<bool> registered = bus.interface()->isServiceRegistered(kWatcherService);
  if (!registered.isValid() || !registered.value()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                    QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

}  // namespace

bool on_x11() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

TrayHost::TrayHost(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    watcher_ = new QDBusServiceWatcher(kWatcherService, bus,
                                       QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHost::refresh);
    // A watcher may come up before its host registers.
    bus.connect(kWatcherService, kWatcherPath, kWatcherService,
                QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(refresh()));
  }
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &TrayHost::refresh);
  status_notifier_host_ = ask_status_notifier_host();
  // The XEmbed question goes through Qt's tray, which settles once whether it speaks
  // StatusNotifierItem; on Wayland there is no XEmbed, so it is not asked there at all.
  available_ = status_notifier_host_ || (on_x11() && QSystemTrayIcon::isSystemTrayAvailable());
  if (!available_) poll_.start();
}

void TrayHost::refresh() {
  const bool host = ask_status_notifier_host();
  const bool available = host || (on_x11() && QSystemTrayIcon::isSystemTrayAvailable());
  const bool differs = host != status_notifier_host_ || available != available_;
  status_notifier_host_ = host;
  available_ = available;
  if (available_) {
    poll_.stop();
  } else if (!poll_.isActive()) {
    poll_.start();
  }
  if (differs) emit changed();
}

}  // namespace bb::desktop
