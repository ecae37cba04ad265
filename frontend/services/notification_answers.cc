/*
 * Opens an extra session-bus connection, turns it into a monitor and passes the notification
 * signals it receives on as Qt signals. The constructor does all the setup, and listening()
 * becomes true only if the bus accepts the monitor request. The destructor drops the connection by
 * its name.
 */
#include "frontend/services/notification_answers.h"

#include <QDBusMessage>

namespace bb::services {
namespace {

const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kCallTimeoutMs = 3000;

}  // namespace

NotificationAnswers::NotificationAnswers(const QString& server, const QStringList& clients, QObject* parent)
    : QObject(parent) {
  static int connections = 0;
  // Qt hands back an existing connection when a name is reused, so each instance needs its own:
  // becoming a monitor changes the whole connection.
  connection_name_ = QStringLiteral("org.brookbell.Lantern.notification-answers-%1").arg(++connections);
  QDBusConnection monitor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name_);
  if (!monitor.isConnected() || server.isEmpty() || clients.isEmpty()) return;
  // The handlers first: a monitor may send nothing more, and the bus hands it only what the
  // rules below name, so any sender will do here.
  monitor.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(on_action_invoked(uint, QString)));
  monitor.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(on_notification_closed(uint, uint)));
  QStringList rules;
  for (const QString& client : clients) {
    rules << QStringLiteral("type='signal',sender='%1',destination='%2',path='%3',interface='%4'")
                 .arg(server, client, kPath, kInterface);
  }
  QDBusMessage become = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus.Monitoring"), QStringLiteral("BecomeMonitor"));
  // The flags must be unsigned, as the bus method expects a uint32 after the string array; a plain
  // 0 would be sent as a signed integer.
  become << rules << 0u;
  // Blocks the caller for up to three seconds; an error reply or a timeout leaves listening_
  // false.
  listening_ = monitor.call(become, QDBus::Block, kCallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

NotificationAnswers::~NotificationAnswers() { QDBusConnection::disconnectFromBus(connection_name_); }

void NotificationAnswers::on_action_invoked(uint id, const QString& action) { emit action_invoked(id, action); }

void NotificationAnswers::on_notification_closed(uint id, uint reason) { emit notification_closed(id, reason); }

}  // namespace bb::services
