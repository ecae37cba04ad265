// Every control a user can operate on any page of the panel has a name for assistive technology.
// The pages are built by the real controller from a real engine's view.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QJsonArray>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include "frontend/desktop/panel_window.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

bool interactive(QAccessible::Role role) {
  switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Slider:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
      return true;
    default:
      return false;
  }
}

// "path (role)" of every visible interactive element without a name below `node`.
void collect_unnamed(QAccessibleInterface* node, const QString& path, QStringList& unnamed) {
  if (node == nullptr || node->state().invisible) return;
  const QString here = path + "/" + (node->object() ? node->object()->objectName() : QString()) +
                       "(" + QString::number(node->role()) + ")";
  // Read-only texts (labels made selectable) are not controls.
  const bool read_only_text = node->role() == QAccessible::EditableText && node->state().readOnly;
  if (interactive(node->role()) && !read_only_text && node->text(QAccessible::Name).trimmed().isEmpty()) {
    unnamed << here;
  }
  for (int i = 0; i < node->childCount(); ++i) collect_unnamed(node->child(i), here, unnamed);
}

QStringList unnamed_controls(QWidget* panel) {
  QStringList unnamed;
  collect_unnamed(QAccessible::queryAccessibleInterface(panel), QString(), unnamed);
  return unnamed;
}

TEST(PanelAccessibility, TheWalkFindsAnUnnamedButton) {
  QWidget page;
  auto* icon_only = new QPushButton(&page);
  icon_only->setObjectName("icon_only");
  auto* named = new QPushButton(&page);
  named->setAccessibleName("Settings");
  page.show();
  EXPECT_EQ(unnamed_controls(&page).size(), 1);
  EXPECT_TRUE(unnamed_controls(&page).value(0).contains("icon_only"));
}

TEST(PanelAccessibility, EveryControlOnEveryPageHasAName) {
  WatchedRepository repository(2);
  Config config;
  config.monitors.push_back(monitor_of(repository, "m1"));
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  ASSERT_TRUE(harness.wait_for([&] { return !controller.state().value("monitors").toArray().isEmpty(); }));
  QWidget* panel = &controller.panel();

  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  EXPECT_EQ(unnamed_controls(panel), QStringList()) << "list page";

  controller.show_monitor("m1");
  EXPECT_EQ(unnamed_controls(panel), QStringList()) << "list page, a card expanded";

  controller.open_settings();
  ASSERT_TRUE(controller.settings_open());
  EXPECT_EQ(unnamed_controls(panel), QStringList()) << "settings page";

  controller.back_from_settings();
  controller.open_form(controller.monitor("m1"));
  ASSERT_TRUE(controller.form_open());
  EXPECT_EQ(unnamed_controls(panel), QStringList()) << "form page";
}

}  // namespace
}  // namespace bb::testing
