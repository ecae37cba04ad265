// A session whose bus has no notification server: the settings page and the test notification
// name the cause (nothing runs to show notifications) instead of asking for a permission that a
// freedesktop session does not have.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/settings_page.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/desktop_session.h"

namespace bb::testing {
namespace {

QMessageBox* test_alert() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "test_notification_alert" && widget->isVisible()) {
      return qobject_cast<QMessageBox*>(widget);
    }
  }
  return nullptr;
}

TEST(NoNotificationServer, TheSettingsPageAndTheTestNotificationSayNoServiceRuns) {
  DesktopSession session({});  // a session bus, and nothing on it that shows notifications
  Config config;
  config.language = "de";
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  controller.open_settings();
  QLabel* state = nullptr;
  ASSERT_TRUE(harness.wait_for([&] {
    state = controller.settings_page().findChild<QLabel*>("notification_state");
    return state != nullptr && state->text() == BBLL("没有正在运行的通知服务");
  })) << (state != nullptr ? state->text().toStdString() : "no label");
  EXPECT_EQ(state->text(), "Es läuft kein Benachrichtigungsdienst");

  auto* test_button = controller.settings_page().findChild<QPushButton*>("test_notification");
  ASSERT_NE(test_button, nullptr);
  test_button->click();
  ASSERT_TRUE(harness.wait_for([] { return test_alert() != nullptr; }));
  EXPECT_TRUE(test_alert()->informativeText().startsWith("Es läuft kein Benachrichtigungsdienst"))
      << test_alert()->informativeText().toStdString();
  test_alert()->close();
}

}  // namespace
}  // namespace bb::testing
