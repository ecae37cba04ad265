// Notifications against a real server: dunst on a private session bus under Xvfb.
#include "frontend/services/notifications.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QMessageBox>
#include <QXmlStreamReader>

#include <filesystem>
#include <optional>

#include <string>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/core_link.h"
#include "frontend/services/notification_record.h"
#include "frontend/services/recorded_events_test.h"
#include "frontend/services/system_services.h"
#include "tests/support/desktop_session.h"

namespace bb::services {
namespace {

using bb::testing::DesktopSession;
using bb::testing::RecordedEvents;
using bb::testing::run_command;

// Runs the real services against dunst in a private session. SetUp awaits the start-up events and
// then clears them, so a test finds at index 0 the first event it caused itself.
class NotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordedEvents::start();
    start_system_services();
    ASSERT_TRUE(RecordedEvents::wait_for("system_ready"));
    ASSERT_TRUE(RecordedEvents::wait_for("notification_state"));
    RecordedEvents::clear();
  }
  void TearDown() override { stop_system_services(); }

  // The notifications dunst shows now, as dunstctl reports them once they are closed.
  static std::string close_all_and_read_history() {
    run_command("dunstctl close-all");
    // The wait runs the event loop, so the close signals can reach the services before the history
    // is read.
    QTest::qWait(100);
    return run_command("dunstctl history");
  }

  struct Shown {
    QString summary;
    QString body;
  };
  // The history JSON holds a list of lists, of which the first has the entries, and each field
  // wraps its value in a further data key. Output that does not parse gives an empty list.
  static std::vector<Shown> close_all_and_read_notifications() {
    QJsonDocument history = QJsonDocument::fromJson(QByteArray::fromStdString(close_all_and_read_history()));
    std::vector<Shown> shown;
    for (const QJsonValue& entry : history.object().value("data").toArray().at(0).toArray()) {
      shown.push_back({entry["summary"]["data"].toString(), entry["body"]["data"].toString()});
    }
    return shown;
  }

  // The text a markup renderer shows for `body`, or nothing when the body holds any element.
  static std::optional<QString> rendered_markup_text(const QString& body) {
    // A root element is added because XML needs exactly one. It is counted as well, so 1 means the
    // body held none, while a body with one bold element gives 2 and no text.
    QXmlStreamReader reader(QStringLiteral("<markup>") + body + QStringLiteral("</markup>"));
    QString text;
    int elements = 0;
    while (!reader.atEnd()) {
      reader.readNext();
      if (reader.isStartElement()) ++elements;
      if (reader.isCharacters()) text += reader.text();
    }
    if (reader.hasError() || elements != 1) return std::nullopt;
    return text;
  }

  static int displayed() { return std::stoi(run_command("dunstctl count displayed")); }

  // Built before SetUp and destroyed after TearDown, so the session outlives the services that use
  // it.
  DesktopSession session_{{.notification_server = true}};
};

TEST_F(NotificationsTest, NotificationShowsTheExactTextsWithMarkupAsText) {
  // The body holds an entity on purpose: &amp; must travel as &amp;amp; so that one decoding by
  // the renderer gives the original text back.
  notify("m1", "仓库 a · main", "Ada: fix <b>&amp; escape</b> & more");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued"));
  EXPECT_EQ(RecordedEvents::of_type("notification_queued")[0].value("id").toString(), "m1");

  std::vector<Shown> shown = close_all_and_read_notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, "仓库 a · main");
  // dunst advertises body markup: read as markup, the tags and ampersands show as text.
  EXPECT_EQ(rendered_markup_text(shown[0].body), "Ada: fix <b>&amp; escape</b> & more") << shown[0].body.toStdString();
}

TEST_F(NotificationsTest, ClickingANotificationOpensItsMonitorAndClosingKeepsTheInventoryTrue) {
  notify("m1", "first", "one");
  // Waiting for each send before the next fixes the order of the server ids, by which the
  // inventory is sorted.
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued", 1));
  notify("m2", "second", "two");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued", 2));

  refresh_notification_settings();
  ASSERT_TRUE(RecordedEvents::wait_for("notification_inventory"));
  QJsonObject inventory = RecordedEvents::of_type("notification_inventory")[0];
  EXPECT_EQ(inventory.value("count").toInt(), 2);
  EXPECT_EQ(inventory.value("ids").toArray(), QJsonArray({"m1", "m2"}));

  // dunst stacks its notifications oldest first.
  run_command("dunstctl action 0");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_open"));
  EXPECT_EQ(RecordedEvents::of_type("notification_open")[0].value("id").toString(), "m1");

  run_command("dunstctl close-all");
  // Without the clearing, the first inventory found below would be the old one with two entries.
  RecordedEvents::clear();
  QTest::qWait(100);
  refresh_notification_settings();
  ASSERT_TRUE(RecordedEvents::wait_for("notification_inventory"));
  EXPECT_EQ(RecordedEvents::of_type("notification_inventory")[0].value("count").toInt(), 0);
  EXPECT_EQ(RecordedEvents::of_type("notification_open").size(), 0u);
}

TEST_F(NotificationsTest, ANewNotificationForAMonitorReplacesItsPreviousOne) {
  notify("m1", "first", "one");
  // The first id has to be known before the second send, or there is nothing to replace yet.
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued", 1));
  notify("m1", "second", "two");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued", 2));
  notify("m2", "other", "three");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued", 3));
  // Three were sent, but the second took the place of the first, which does not enter the history
  // either.
  EXPECT_EQ(displayed(), 2);
  std::string history = close_all_and_read_history();
  EXPECT_EQ(history.find("\"first\""), std::string::npos) << history;
  EXPECT_NE(history.find("\"second\""), std::string::npos) << history;
}

TEST_F(NotificationsTest, AReachableServerIsPermissionAndNoServerIsNotificationsOff) {
  request_notifications();
  ASSERT_TRUE(RecordedEvents::wait_for("notification_state"));
  // Compares the whole object, so an error key would fail the test. The authorization is posted
  // before the state probe starts, so it is there once the state has arrived.
  EXPECT_EQ(RecordedEvents::of_type("notification_authorization")[0], QJsonObject({{"type", "notification_authorization"}, {"granted", true}}));
  EXPECT_EQ(RecordedEvents::of_type("notification_state")[0],
            QJsonObject({{"type", "notification_state"}, {"disabled", false}, {"status", "authorized"}}));

  session_.stop_notification_server();
  RecordedEvents::clear();
  request_notifications();
  ASSERT_TRUE(RecordedEvents::wait_for("notification_state"));
  EXPECT_FALSE(RecordedEvents::of_type("notification_authorization")[0].value("granted").toBool());
  EXPECT_EQ(RecordedEvents::of_type("notification_state")[0],
            QJsonObject({{"type", "notification_state"}, {"disabled", true}, {"status", "disabled"}}));

  // The loss of the server has reset the known capability, so this send probes, fails, still tries
  // Notify and reports that error.
  notify("m1", "title", "body");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_error"));
  EXPECT_EQ(RecordedEvents::of_type("notification_error")[0].value("message").toString(), "系统通知提交失败，请检查通知设置");
  EXPECT_TRUE(RecordedEvents::of_type("notification_queued").empty());

  // A server that starts later is used without restarting the program.
  session_.start_notification_server();
  RecordedEvents::clear();
  // Calls address the service by its well-known name, so they reach the server that owns it now.
  notify("m1", "title", "body");
  EXPECT_TRUE(RecordedEvents::wait_for("notification_queued"));
}

// Finds the alert by its object name. Hidden boxes are skipped, as a closed one may still exist
// until its deferred deletion.
QMessageBox* test_alert() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "test_notification_alert" && widget->isVisible()) return qobject_cast<QMessageBox*>(widget);
  }
  return nullptr;
}

TEST_F(NotificationsTest, TheTestNotificationIsShownOrExplained) {
  run_system_action("test_notification");
  run_system_action("test_notification");  // ignored while the first is pending
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued"));
  // One authorization for two requests shows that the second was dropped.
  EXPECT_EQ(RecordedEvents::of_type("notification_authorization").size(), 1u);
  EXPECT_EQ(RecordedEvents::of_type("notification_queued")[0].value("id").toString(), "system-test");
  std::vector<Shown> shown = close_all_and_read_notifications();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].summary, BBLL("Brookbell · 测试通知"));
  EXPECT_EQ(rendered_markup_text(shown[0].body), BBLL("这是一条手动测试通知，不代表仓库有新提交。提示音不会播放。"));
  EXPECT_EQ(test_alert(), nullptr);

  session_.stop_notification_server();
  RecordedEvents::clear();
  run_system_action("test_notification");
  // The 5000 ms exceed the 3000 ms after which an unanswered call counts as failed.
  ASSERT_TRUE(QTest::qWaitFor([] { return test_alert() != nullptr; }, 5000));
  EXPECT_EQ(test_alert()->informativeText(),
            BBLL("没有正在运行的通知服务，通知无法显示。请启动桌面的通知服务（例如桌面环境自带的通知服务、dunst 或 mako）后再试。"));
  EXPECT_TRUE(RecordedEvents::of_type("notification_queued").empty());
  test_alert()->close();
}

// What the next process of the same data folder finds: the services started anew stand for it.
TEST_F(NotificationsTest, ShownNotificationsOutliveTheServicesButNotTheServer) {
  // Waits for two inventories, one from the start itself and one from the explicit refresh. Events
  // are cleared after the stop, so both come from the new start, and the last one is returned.
  auto inventory_after_restart = [] {
    stop_system_services();
    RecordedEvents::clear();
    start_system_services();
    refresh_notification_settings();
    EXPECT_TRUE(RecordedEvents::wait_for("notification_inventory", 2));
    return RecordedEvents::of_type("notification_inventory").back();
  };
  notify("m1", "first", "one");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued"));
  const QString record = notification_record_path(current_data_directory());
  // The record is written before the queued event is posted, so the file exists at this point
  // without further waiting.
  ASSERT_TRUE(std::filesystem::exists(record.toStdString()));

  QJsonObject inventory = inventory_after_restart();
  EXPECT_EQ(inventory.value("ids").toArray(), QJsonArray({"m1"}));
  // The next alert of that monitor replaces the notification left over.
  notify("m1", "second", "two");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued"));
  EXPECT_EQ(displayed(), 1);

  // A broken record is no record.
  bb::testing::write_file(record.toStdString(), "{\"bus\":");
  // The notification is still on screen, but without a readable record the new server object knows
  // of none.
  EXPECT_EQ(inventory_after_restart().value("count").toInt(), 0);

  notify("m1", "third", "three");
  ASSERT_TRUE(RecordedEvents::wait_for("notification_queued"));
  // A notification server that started since shows none of them.
  session_.stop_notification_server();
  session_.start_notification_server();
  EXPECT_EQ(inventory_after_restart().value("count").toInt(), 0);
  // With nothing shown, keep() writes an empty record, which removes the file.
  EXPECT_FALSE(std::filesystem::exists(record.toStdString()));
}

TEST_F(NotificationsTest, NothingIsPostedAfterShutdown) {
  stop_system_services();
  // This call and the next return at once because the services are no longer active; the wait
  // gives a late event time to show up.
  notify("m1", "title", "body");
  refresh_notification_settings();
  QTest::qWait(200);
  EXPECT_TRUE(RecordedEvents::all().empty());
  EXPECT_EQ(displayed(), 0);
}

}  // namespace
}  // namespace bb::services
