#include "frontend/desktop/form_page.h"

#include "frontend/desktop/panel_context.h"

namespace bb::desktop {

FormPage::FormPage(PanelContext& context, QWidget* parent) : QWidget(parent), context_(context) {}

void FormPage::open(const QJsonObject&) {
  saving_ = false;
  context_.page_height_changed(697);
}

void FormPage::branches_result(const QJsonObject&) {}

void FormPage::form_result(const QJsonObject&) {}

void FormPage::update_interval_hint() {}

void FormPage::discard() { saving_ = false; }

}  // namespace bb::desktop
