// Set-up and shutdown of the desktop services, the named actions of menus and buttons, and the
// missing-git alert. While the services are inactive every entry point does nothing.
#pragma once

#include <QString>

namespace bb::services {

// Notification server, sound player, wake and activation hooks, first reports; ends with
// "system_ready". A second call does nothing.
void start_system_services();
// Stops posting, drops the hooks, the notification server and every playing sound.
void stop_system_services();

void run_system_action(const QString& action);

// Shown once per process.
void show_missing_git_alert();

}  // namespace bb::services
