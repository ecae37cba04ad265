// The notifications a process has shown and not seen closed, kept where the next process of the
// same data folder finds them: a file in the runtime folder ($XDG_RUNTIME_DIR, private to the
// user and emptied at logout), named after the data folder. With it, a notification left on
// screen across a restart still opens its repository when clicked, and the next alert of its
// monitor replaces it. The notification server they belong to is named too, so that a server
// that has restarted since (and shows none of them) is told apart.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace bb::services {

struct KeptNotification {
  uint id = 0;         // the server's id
  QString monitor_id;  // may be empty
  QString client;      // the unique bus name that showed it: the server answers clicks to it
  bool operator==(const KeptNotification&) const = default;
};

struct NotificationRecord {
  QString bus_id;  // the session bus's own id, new with every bus
  QString server;  // the unique bus name of the notification server
  std::vector<KeptNotification> notifications;  // oldest first
  bool operator==(const NotificationRecord&) const = default;
};

// The file for the data folder `data_directory`, or an empty text when there is no usable
// runtime folder (then nothing is kept).
QString notification_record_path(const QString& data_directory);
// The data folder this process uses, as the core resolves it.
QString current_data_directory();

// Nothing when the file is missing, unreadable, too large or not a record.
std::optional<NotificationRecord> read_notification_record(const QString& path);
// Replaces the file at once (a new file renamed over it), readable by the user alone. An empty
// record removes the file. False when it could not be written.
bool write_notification_record(const QString& path, const NotificationRecord& record);

}  // namespace bb::services
