// Desktop notifications through the freedesktop notification server (org.freedesktop.Notifications
// on the session bus). A reachable server counts as permission granted; none reachable as
// notifications turned off. Clicking a notification reports notification_open for its monitor.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QDBusConnection>

#include "frontend/services/notification_answers.h"

class QDBusServiceWatcher;

namespace bb::services {

// The markup-safe form of `text` for servers that read the body as markup.
QString escape_notification_markup(const QString& text);

// One session bus and the notification server on it. Keeps the notifications shown and not yet
// seen closed, so the inventory and the per-monitor replacement stay true; with a record file
// (notification_record.h) they outlive a restart of the program.
class NotificationServer : public QObject {
  Q_OBJECT

 public:
  // `record_path` empty: nothing is kept across a restart.
  NotificationServer(QDBusConnection bus, QString record_path, QObject* parent = nullptr);

  // Asks the server for its capabilities; `answer` gets whether one answered.
  void probe(std::function<void(bool reachable)> answer);
  // Sends Notify; `answer` gets the D-Bus error name and type on failure, nothing on success.
  void send(const QString& monitor_id, const QString& title, const QString& body,
            std::function<void(std::optional<std::pair<QString, int>> error)> answer);

  // Monitor ids of the notifications still shown (empty ids left out) and their number.
  int shown_count() const { return static_cast<int>(shown_.size()); }
  QStringList shown_monitor_ids() const;

 public slots:
  void action_invoked(uint id, const QString& action);
  void notification_closed(uint id, uint reason);

 private:
  struct Shown {
    QString monitor_id;
    QString client;  // the unique bus name that showed it (this process, or one before it)
  };

  void server_changed(const QString& owner);
  void deliver(const QString& monitor_id, const QString& title, const QString& body,
               std::function<void(std::optional<std::pair<QString, int>>)> answer);
  // Takes over the notifications an earlier process left on this same server.
  void adopt_kept();
  void add_shown(uint id, Shown shown);
  void keep() const;

  QDBusConnection bus_;
  QString record_path_;
  QString bus_id_;
  QString server_;  // the server's unique name; empty while none runs
  QDBusServiceWatcher* watcher_;
  // Clicks and closes of the notifications earlier processes showed; none when there are none.
  std::unique_ptr<NotificationAnswers> earlier_answers_;
  std::optional<bool> body_markup_;  // unknown until the server has answered GetCapabilities
  std::map<uint, Shown> shown_;      // server id -> what it shows
  std::map<QString, uint> latest_;   // monitor id -> server id of its newest notification
};

// Set-up and shutdown, as part of the services' own (main thread).
void start_notifications();
void stop_notifications();

void refresh_notification_settings();
void request_notifications();
void notify(const QString& monitor_id, const QString& title, const QString& body);
// The menu's test notification: checks permission, then shows the test or explains why not.
void start_test_notification();

// The desktop's own notification settings, when a known settings program is installed.
bool notification_settings_available();
void open_notification_settings();

}  // namespace bb::services
