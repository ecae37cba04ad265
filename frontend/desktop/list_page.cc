#include "frontend/desktop/list_page.h"

#include "frontend/desktop/panel_context.h"

namespace bb::desktop {

ListPage::ListPage(PanelContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

void ListPage::draw() { context_.page_height_changed(400); }

void ListPage::show_monitor(const QString& id) { expanded_id_ = id; }

void ListPage::forget_missing_expanded() {
  if (!expanded_id_.isEmpty() && context_.monitor(expanded_id_).isEmpty()) expanded_id_.clear();
}

}  // namespace bb::desktop
