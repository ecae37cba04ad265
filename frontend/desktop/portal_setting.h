// One desktop setting read through the settings portal (org.freedesktop.portal.Settings) and
// followed while the program runs. Without a portal the value stays invalid.
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace bb::desktop {

class PortalSetting : public QObject {
  Q_OBJECT
 public:
  PortalSetting(QString group, QString key, QObject* parent = nullptr);
  QVariant value() const { return value_; }

 signals:
  void changed(const QVariant& value);

 private slots:
  void setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void adopt(const QVariant& value);

  QString group_;
  QString key_;
  QVariant value_;
};

// GNOME's enable-animations turned off: the icon shows still pictures only.
bool reduce_motion_from(const QVariant& enable_animations);
// The appearance portal's color-scheme 1 ("prefer dark").
bool prefers_dark_from(const QVariant& color_scheme);

}  // namespace bb::desktop
