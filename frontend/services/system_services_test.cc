// Set-up, wake and the other system hooks on private buses. logind cannot run here: a stand-in
// connection owns org.freedesktop.login1 on the private system bus and sends PrepareForSleep.
#include "frontend/services/system_services.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMessageBox>

#include "frontend/desktop/catalog.h"
#include "frontend/services/recorded_events_test.h"
#include "frontend/services/sandbox_access.h"
#include "tests/support/desktop_session.h"

namespace bb::services {
namespace {

using bb::testing::DesktopSession;
using bb::testing::RecordedEvents;

// Plays the part of logind on a system bus private to the session, so that a test decides when the
// machine seems to sleep or wake.
class SystemServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordedEvents::start();
    login1_ = QDBusConnection::connectToBus(QString::fromStdString(session_.system_bus_address()), "login1");
    ASSERT_TRUE(login1_.registerService("org.freedesktop.login1"));
  }
  void TearDown() override {
    stop_system_services();
    QDBusConnection::disconnectFromBus("login1");
  }

  // logind sends true before the machine sleeps and false after it wakes, so one full sleep takes
  // two calls.
  void prepare_for_sleep(bool going_to_sleep) {
    QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                                     "PrepareForSleep");
    signal << going_to_sleep;
    ASSERT_TRUE(login1_.send(signal));
  }

  // Declared before the connection because the set-up takes the bus address from it, and destroyed
  // after it.
  DesktopSession session_{{.system_bus = true}};
  QDBusConnection login1_{""};
};

TEST_F(SystemServicesTest, SetUpReportsTheServicesAndEndsWithSystemReady) {
  start_system_services();
  ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
  // Both states are requested before "system_ready" is posted, but their answers may arrive later,
  // so each gets its own wait.
  ASSERT_TRUE(RecordedEvents::wait_for("login_state")) << RecordedEvents::types().join(",").toStdString();
  ASSERT_TRUE(RecordedEvents::wait_for("notification_state"));
  // No notification server runs on this session bus.
  EXPECT_EQ(RecordedEvents::of_type("notification_state")[0],
            QJsonObject({{"type", "notification_state"}, {"disabled", true}, {"status", "disabled"}}));
  EXPECT_EQ(RecordedEvents::of_type("login_state")[0],
            QJsonObject({{"type", "login_state"}, {"status", "disabled"}, {"error", ""}}));
}

TEST_F(SystemServicesTest, EachWakeFromSleepPostsOneWake) {
  start_system_services();
  start_system_services();  // a second set-up must not watch twice
  ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
  // A single report shows that the second call returned early, before it could create another
  // watcher.
  EXPECT_EQ(RecordedEvents::of_type("system_ready").size(), 1u);

  prepare_for_sleep(true);
  prepare_for_sleep(false);
  ASSERT_TRUE(RecordedEvents::wait_for("wake", 1));
  prepare_for_sleep(false);  // logind repeating itself is still the same wake
  prepare_for_sleep(true);
  prepare_for_sleep(false);
  ASSERT_TRUE(RecordedEvents::wait_for("wake", 2));
  // Waiting for the second wake would also succeed if a third were on its way. The pause lets a
  // surplus one arrive before the exact count.
  QTest::qWait(200);
  EXPECT_EQ(RecordedEvents::of_type("wake").size(), 2u);

  stop_system_services();
  // The same pair of signals that gave a wake above must leave the count at 2 now that the watcher
  // is gone.
  prepare_for_sleep(true);
  prepare_for_sleep(false);
  QTest::qWait(200);
  EXPECT_EQ(RecordedEvents::of_type("wake").size(), 2u);
}

TEST_F(SystemServicesTest, BecomingActiveRefreshesNotificationAndLoginState) {
  start_system_services();
  ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
  ASSERT_TRUE(RecordedEvents::wait_for("login_state"));
  ASSERT_TRUE(RecordedEvents::wait_for("notification_state"));
  // The reports from set-up have all been awaited by now. Clearing them means that the waits below
  // can be met only by fresh ones.
  RecordedEvents::clear();
  QWidget window;
  // Showing and activating a window is what moves the application into the active state, the
  // change the services listen for.
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(RecordedEvents::wait_for("login_state"));
  EXPECT_TRUE(RecordedEvents::wait_for("notification_state"));
}

// Counts only visible alerts, so one that is closed but not yet deleted is left out.
int git_alerts() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    count += widget->objectName() == "git_missing_alert" && widget->isVisible() ? 1 : 0;
  }
  return count;
}

TEST_F(SystemServicesTest, TheMissingGitAlertIsShownOncePerProcess) {
  start_system_services();
  // An action that posts an event shows that the services are active, so the alert below is not
  // held back by the inactive check.
  run_system_action("preview_sound");
  ASSERT_TRUE(RecordedEvents::wait_for("preview_sound"));
  show_missing_git_alert();
  // The second call comes while the first alert is still open and must not stack another on it.
  show_missing_git_alert();
  QTest::qWait(50);
  ASSERT_EQ(git_alerts(), 1);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* alert = qobject_cast<QMessageBox*>(widget);
    if (alert == nullptr || widget->objectName() != "git_missing_alert") continue;
    // A sandboxed build carries its own git; otherwise git comes from the system.
    EXPECT_EQ(alert->text(), BBLL(sandboxed_build() ? "应用内置 Git 无法运行" : "未找到可用的 Git"));
    EXPECT_EQ(alert->informativeText(),
              BBLL(sandboxed_build() ? "请重新打开或重新安装 Brookbell。现有监控配置会保留。"
                                     : "Brookbell 需要使用本机 Git。请先安装 Git 或 Xcode Command Line Tools，然后重新打开应用。现有监控配置会保留。"));
    alert->close();
  }
  // The alert has been closed by now, yet it stays away: what counts is that it was shown, not
  // that it is still on screen.
  show_missing_git_alert();
  QTest::qWait(50);
  EXPECT_EQ(git_alerts(), 0);

  // After shutdown every action is ignored.
  stop_system_services();
  RecordedEvents::clear();
  // Both actions would post an event under their own names if the services were active, so an
  // empty record proves that they were dropped.
  run_system_action("preview_sound");
  run_system_action("reset_sound");
  QTest::qWait(100);
  EXPECT_TRUE(RecordedEvents::all().empty());
}

}  // namespace
}  // namespace bb::services
