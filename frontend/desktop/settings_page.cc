#include "frontend/desktop/settings_page.h"

#include "frontend/desktop/panel_context.h"

namespace bb::desktop {

SettingsPage::SettingsPage(PanelContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {}

void SettingsPage::draw() { update_values(); }

void SettingsPage::update_values() { context_.page_height_changed(600); }

}  // namespace bb::desktop
