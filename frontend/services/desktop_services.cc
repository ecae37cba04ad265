// The bridge's service entry points, each handed to the service that owns it.
#include "frontend/services/desktop_services.h"

#include <QJsonArray>
#include <QJsonValue>

#include "frontend/services/login_item.h"
#include "frontend/services/notifications.h"
#include "frontend/services/sandbox_access.h"
#include "frontend/services/sound_player.h"
#include "frontend/services/system_services.h"

namespace bb::services {

void system_setup() { start_system_services(); }

void system_shutdown() { stop_system_services(); }

void system_menu_action(const QString& action) { run_system_action(action); }

void show_git_missing() { show_missing_git_alert(); }

// Entries whose path is missing or not a string are skipped, and a view without monitors passes on
// an empty list. The last call takes a QStringList, so it picks the overload for paths and does
// not call this function again.
void restore_folder_access(const QJsonObject& initial_view) {
  QStringList paths;
  for (const QJsonValue& monitor : initial_view.value("monitors").toArray()) {
    QJsonValue path = monitor.toObject().value("path");
    if (path.isString()) paths.append(path.toString());
  }
  restore_folder_access(paths);
}

}  // namespace bb::services
