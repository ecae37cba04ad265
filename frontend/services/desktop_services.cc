// The bridge's service entry points, each handed to the service that owns it.
#include "frontend/services/desktop_services.h"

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

}  // namespace bb::services
