// Every control a user can operate on any page of the panel has a name for assistive technology,
// menus are named by their labels rather than by their chosen entry, and the texts of a card that
// its toggle button already reads out are not read again. The pages are built by the real
// controller from a real engine's view.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QSet>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_window.h"
#include "frontend/desktop/settings_page.h"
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

// Every object assistive technology can reach below `node`.
void collect_reachable(QAccessibleInterface* node, QSet<QObject*>& reached) {
  if (node == nullptr) return;
  if (node->object() != nullptr) reached.insert(node->object());
  for (int i = 0; i < node->childCount(); ++i) collect_reachable(node->child(i), reached);
}

TEST(PanelAccessibility, MenusAreNamedByTheirLabelsAndCardTextsAreNotReadTwice) {
  WatchedRepository repository(2);
  Config config;
  config.language = "zh";
  config.show_latest_commit = true;
  config.monitors.push_back(monitor_of(repository, "m1"));
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  ASSERT_TRUE(harness.wait_for_first_latest_commit());
  // Paused, the card shows its badge too.
  controller.send_to_core({{"type", "toggle_pause"}, {"id", "m1"}});
  ASSERT_TRUE(harness.wait_for(
      [&] { return controller.monitor("m1").value("paused").toBool(); }));

  controller.open_settings();
  struct Menu {
    const char* name;
    const char* label;
  };
  for (const Menu& menu : {Menu{"language", "语言"}, Menu{"sound_preset", "提示音选择"},
                           Menu{"branch_display_mode", "分支显示方式"}}) {
    auto* widget = controller.settings_page().findChild<QComboBox*>(menu.name);
    ASSERT_NE(widget, nullptr) << menu.name;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), menu.label) << menu.name;
    EXPECT_EQ(accessible->text(QAccessible::Value), widget->currentText()) << menu.name;
  }
  controller.back_from_settings();

  // The card's own texts exist and can be seen, but only its toggle button speaks for them.
  for (const bool expanded : {false, true}) {
    controller.show_monitor(expanded ? "m1" : "");
    QSet<QObject*> reached;
    collect_reachable(QAccessible::queryAccessibleInterface(&controller.panel()), reached);
    int quiet = 0;
    for (QLabel* label : controller.list_page().findChildren<QLabel*>()) {
      static const QStringList kQuiet{"repository_name", "latest_summary", "status_badge", "commit_author",
                                      "commit_date"};
      const bool chevron = label->text() == "›" || label->text() == "⌄";
      if (!kQuiet.contains(label->objectName()) && !chevron) continue;
      if (!label->isVisibleTo(&controller.list_page())) continue;
      ++quiet;
      EXPECT_FALSE(reached.contains(label)) << label->objectName().toStdString() << " "
                                            << label->text().toStdString();
    }
    EXPECT_GE(quiet, expanded ? 4 : 6);
    // The history's commit titles are read.
    for (QLabel* title : controller.list_page().findChildren<QLabel*>("history_summary")) {
      EXPECT_TRUE(reached.contains(title)) << title->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace bb::testing
