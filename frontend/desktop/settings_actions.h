// What the settings page's plain buttons do, by the button's identifier.
#pragma once

#include <QString>

namespace bb::desktop {

class PanelContext;

// "preview_sound" and "reset_sound" go to the core as messages of that type,
// "cancel_login_request" turns start at login off, and every other identifier is a system
// menu action of the services.
void run_settings_action(PanelContext& context, const QString& identifier);

}  // namespace bb::desktop
