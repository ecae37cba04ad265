// The desktop bridge with a real engine: the first view, the round trips through bbl_emit and
// the engine's pushes through bbl_render and bbl_show_panel, and quitting.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/bridge.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_window.h"
#include "frontend/desktop/status_icon.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DesktopBridge, LaunchOpensThePanelAndTheCoreHearsIt) {
  Config config;
  config.unread_count = 3;
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  // The first view is the engine's: three unread commits.
  EXPECT_EQ(controller.state().value("unread_count").toInt(), 3);
  EXPECT_TRUE(controller.panel_visible());
  // "panel_opened" reached the engine, which cleared the count and rendered again.
  ASSERT_TRUE(harness.wait_for([&] { return controller.state().value("unread_count").toInt() == 0; }));
  EXPECT_EQ(controller.state().value("status_icon").toString(), "idle");
}

TEST(DesktopBridge, ACheckedMonitorReachesTheIconAndShowPanelExpandsIt) {
  WatchedRepository repository(2);
  Config config;
  config.monitors.push_back(monitor_of(repository, "m1"));
  config.show_latest_commit = true;
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  ASSERT_TRUE(harness.wait_for([&] { return !controller.state().value("monitors").toArray().isEmpty(); }));
  // The history read gives the monitor its latest commit, which the icon's title shows.
  controller.send_to_core({{"type", "history"}, {"id", "m1"}});
  ASSERT_TRUE(harness.wait_for([&] { return controller.state().value("latest_update").isObject(); }))
      << QJsonDocument(controller.state()).toJson().toStdString();
  EXPECT_TRUE(controller.status_icon().title().startsWith("demo"));

  controller.close_panel();
  bbl_show_panel("m1");
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  EXPECT_EQ(controller.list_page().expanded_id(), "m1");

  controller.close_panel();
  bbl_show_panel(nullptr);
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  EXPECT_EQ(controller.list_page().expanded_id(), "");
}

TEST(DesktopBridge, TextsThatAreNotObjectsRenderAnEmptyModel) {
  DesktopHarness harness;
  desktop::Controller& controller = harness.controller();
  // Only the test renders from here on.
  harness.stop_engine();
  for (const char* text : {static_cast<const char*>(nullptr), "[1,2]", "\"x\"", "{broken"}) {
    bbl_render(R"({"unread_count":0,"status_icon":"checking"})");
    ASSERT_TRUE(harness.wait_for([&] { return !controller.state().isEmpty(); }));
    bbl_render(text);
    EXPECT_TRUE(harness.wait_for([&] { return controller.state().isEmpty(); }))
        << (text != nullptr ? text : "NULL");
  }
}

TEST(DesktopBridge, QuitEndsTheEngineWithTheStateSaved) {
  Config config;
  config.check_interval = 7;
  DesktopHarness harness(config);
  harness.controller().quit();
  ASSERT_TRUE(harness.wait_for([&] { return harness.engine_stopped(); }));
  EXPECT_NE(read_file(harness.data_directory() / "state.json").find("\"check_interval\":7"),
            std::string::npos);
}

}  // namespace
}  // namespace bb::testing

namespace bb::testing {
namespace {

// With diagnostics on, the tray icon reports its title, width, state and count whenever one of
// them changes, and only then; the core writes each report to diagnostics.ndjson.
TEST(DesktopBridge, StatusIconReportsItsStateWhenItChanges) {
  setenv("BBL_DIAGNOSTICS", "1", 1);
  Config config;
  config.unread_count = 2;
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  const std::filesystem::path log = harness.data_directory() / "diagnostics.ndjson";
  auto reports = [&] {
    std::vector<std::string> lines;
    std::istringstream text(read_file(log));
    for (std::string line; std::getline(text, line);) {
      if (line.find("\"status_item_state\"") != std::string::npos) lines.push_back(line);
    }
    return lines;
  };
  // The launch view, then the view after the panel opened and cleared the count.
  ASSERT_TRUE(harness.wait_for([&] { return reports().size() >= 2; }));
  // A render of an unchanged view reports nothing; the changed one after it does, in order.
  QJsonObject changed = controller.state();
  changed["unread_count"] = 5;
  changed["status_icon"] = "unread";
  bbl_render(QJsonDocument(controller.state()).toJson().constData());
  bbl_render(QJsonDocument(changed).toJson().constData());
  ASSERT_TRUE(harness.wait_for([&] { return reports().size() >= 3; }));
  harness.stop_engine();
  unsetenv("BBL_DIAGNOSTICS");
  const std::vector<std::string> lines = reports();
  const std::string idle = R"({"icon_state":"idle","title":"","type":"status_item_state","unread_count":0,"width":40})";
  // Answers to what the launch asked for (login item, notification settings) can reach the
  // engine after the renders above, and its render of them turns the icon back to its own view:
  // that is one more change, reported once.
  ASSERT_GE(lines.size(), 3u);
  ASSERT_LE(lines.size(), 4u);
  EXPECT_EQ(lines[0], R"({"icon_state":"unread","title":"","type":"status_item_state","unread_count":2,"width":40})");
  EXPECT_EQ(lines[1], idle);
  EXPECT_EQ(lines[2], R"({"icon_state":"unread","title":"","type":"status_item_state","unread_count":5,"width":40})");
  if (lines.size() == 4) {
    EXPECT_EQ(lines[3], idle);
  }
}

}  // namespace
}  // namespace bb::testing
