/*
 * Routes a settings button either to the core as a JSON message or to the system menu services; an
 * identifier not named here falls through to the services.
 */
#include "frontend/desktop/settings_actions.h"

#include <QJsonObject>

#include "frontend/desktop/panel_context.h"
#include "frontend/services/desktop_services.h"

namespace bb::desktop {

void run_settings_action(PanelContext& context, const QString& identifier) {
  if (identifier == QLatin1String("preview_sound") || identifier == QLatin1String("reset_sound")) {
    // The identifier itself becomes the message type, so renaming it changes the message.
    context.send_to_core(QJsonObject{{QStringLiteral("type"), identifier}});
  } else if (identifier == QLatin1String("cancel_login_request")) {
    context.send_to_core(QJsonObject{{QStringLiteral("type"), QStringLiteral("set_login_enabled")},
                                     {QStringLiteral("enabled"), false}});
  } else {
    bb::services::system_menu_action(identifier);
  }
}

}  // namespace bb::desktop
