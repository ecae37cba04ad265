/*
 * Keeps a cached copy of one desktop setting in step with the portal over the session bus. The
 * constructor subscribes to changes, then asks for the present value without blocking. The reply
 * and later signals both end in adopt, which strips variant layers, stores the value and announces
 * it only when it differs.
 */
#include "frontend/desktop/portal_setting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace bb::desktop {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Read wraps the value in one variant more than the signal does.
QVariant unwrap(QVariant value) {
  // Strips however many layers there are, so the same value compares equal in adopt whether it
  // came from Read or from the signal.
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

PortalSetting::PortalSetting(QString group, QString key, QObject* parent)
    : QObject(parent), group_(std::move(group)), key_(std::move(key)) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The slot's parameter type must be known by name before the bus looks the slot up.
  qRegisterMetaType<QDBusVariant>();
  // Subscribing before reading keeps a change made while the call is under way from being missed.
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
              this, SLOT(setting_changed(QString, QString, QDBusVariant)));
  QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     kSettingsInterface, QStringLiteral("Read"));
  read << group_ << key_;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QDBusVariant> reply = *call;
    if (!reply.isError()) adopt(reply.value().variant());
    call->deleteLater();
  });
}

void PortalSetting::setting_changed(const QString& group, const QString& key,
                                    const QDBusVariant& value) {
  if (group == group_ && key == key_) adopt(value.variant());
}

void PortalSetting::adopt(const QVariant& value) {
  QVariant plain = unwrap(value);
  if (plain == value_) return;
  value_ = plain;
  emit changed(value_);
}

bool reduce_motion_from(const QVariant& enable_animations) {
  // Without the type check an invalid value would count as animations turned off, because toBool
  // gives false for it.
  return enable_animations.typeId() == QMetaType::Bool && !enable_animations.toBool();
}

bool prefers_dark_from(const QVariant& color_scheme) {
  return color_scheme.isValid() && color_scheme.toUInt() == 1;
}

}  // namespace bb::desktop
