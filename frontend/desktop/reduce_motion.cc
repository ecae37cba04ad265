/*
 * Turns the desktop's enable-animations setting into its inverse, a reduce-motion flag. The
 * constructor subscribes to the portal's change signal and then sends an asynchronous Read. Both
 * paths lead to adopt, which updates on_ and emits changed only when the flag flips.
 */
#include "frontend/desktop/reduce_motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace bb::desktop {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

// The portal's Read wraps the value in one variant more than ReadOne does.
QVariant unwrap(QVariant value) {
  while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

ReduceMotion::ReduceMotion(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
              this, SLOT(setting_changed(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     kSettingsInterface, QStringLiteral("Read"));
  read << kGroup << kKey;
  // A portal that gives no answer within 2000 ms ends the call with an error, and on_ keeps its
  // value. The watcher is a child of this object, so it cannot outlive it.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QDBusVariant> reply = *call;
    if (!reply.isError()) adopt(reply.value().variant());
    call->deleteLater();
  });
}

void ReduceMotion::setting_changed(const QString& group, const QString& key,
                                   const QDBusVariant& value) {
  // The signal reports every setting of the portal, so others are filtered out here.
  if (group == kGroup && key == kKey) adopt(value.variant());
}

void ReduceMotion::adopt(const QVariant& enable_animations) {
  QVariant value = unwrap(enable_animations);
  // A value of another type leaves the flag alone instead of being converted to a boolean.
  if (value.typeId() != QMetaType::Bool) return;
  const bool reduce = !value.toBool();
  // For example, enable-animations false gives reduce true; a second false then matches on_ and
  // emits nothing.
  if (reduce == on_) return;
  on_ = reduce;
  emit changed(on_);
}

}  // namespace bb::desktop
