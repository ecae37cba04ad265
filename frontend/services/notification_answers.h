// The notification server answers a click (ActionInvoked) and a close (NotificationClosed) only
// to the process that showed the notification. For notifications an earlier process of the same
// data folder left on screen, that process is gone and the bus would drop the answer; a second
// connection of ours, made a monitor of exactly those answers (the server's signals addressed to
// the earlier processes' bus names), takes them in passing and hands them on.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace bb::services {

class NotificationAnswers : public QObject {
  Q_OBJECT

 public:
  // `server` is the notification server's unique bus name, `clients` the bus names of the
  // earlier processes. Nothing is taken when the bus refuses a monitor.
  NotificationAnswers(const QString& server, const QStringList& clients, QObject* parent = nullptr);
  ~NotificationAnswers() override;

  bool listening() const { return listening_; }

 signals:
  void action_invoked(uint id, const QString& action);
  void notification_closed(uint id, uint reason);

 private slots:
  void on_action_invoked(uint id, const QString& action);
  void on_notification_closed(uint id, uint reason);

 private:
  QString connection_name_;
  bool listening_ = false;
};

}  // namespace bb::services
