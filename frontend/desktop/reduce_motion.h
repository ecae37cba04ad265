// The desktop's "reduce motion" wish: GNOME's enable-animations turned off, read through the
// settings portal and followed while the program runs. Off when no portal answers.
#pragma once

#include <QObject>
#include <QDBusVariant>
#include <QVariant>

namespace bb::desktop {

class ReduceMotion : public QObject {
  Q_OBJECT
 public:
  explicit ReduceMotion(QObject* parent = nullptr);
  bool on() const { return on_; }

 signals:
  void changed(bool on);

 private slots:
  void setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void adopt(const QVariant& enable_animations);
  bool on_ = false;
};

}  // namespace bb::desktop
