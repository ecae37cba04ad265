// Platform events: start of operation, wake, the panel, permission and login reports, opened
// notifications, the self-test answer, errors, diagnostics and quit.
#include "core/engine/event_handlers.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"
#include "core/state/state_file.h"

namespace bb::testing {
namespace {

// Leaves the tip unset, so refresh_history only renders, and uses a path meant not to exist, so a
// started check finds no real repository.
Monitor monitor(const std::string& id, bool paused = false) {
  Monitor m;
  m.id = id;
  m.name = "repo";
  m.path = "/nonexistent/brookbell/" + id;
  m.remote = "origin";
  m.branch = "main";
  m.paused = paused;
  return m;
}

// Names of the front-end calls in the order they were made. Renders are left out, so a test can
// compare the whole list without depending on how often the view went out.
std::vector<std::string> functions(EngineHarness& harness) {
  std::vector<std::string> names;
  for (const BridgeCall& call : harness.bridge().calls()) {
    if (call.function != "bbl_render") names.push_back(call.function);
  }
  return names;
}

TEST(Events, SystemReadyAsksForWhatTheSituationNeeds) {
  struct Case {
    const char* name;
    bool with_git;
    bool paused;
    std::vector<std::string> calls;
  };
  // The first row has an unpaused monitor, which shows that missing git alone stops the permission
  // request; in the second, git is there but any_unpaused is false.
  const Case cases[] = {
      {"git missing", false, false, {"bbl_refresh_login_settings", "bbl_show_git_missing"}},
      {"only paused monitors", true, true, {"bbl_refresh_login_settings"}},
      {"a monitor to check", true, false, {"bbl_refresh_login_settings", "bbl_request_notifications"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HarnessOptions options;
    options.config.monitors = {monitor("m1", c.paused)};
    options.with_git = c.with_git;
    EngineHarness harness(std::move(options));
    EXPECT_TRUE(handle_event(harness.state(), event::SystemReady{}));
    EXPECT_TRUE(harness.state().system_ready);
    // The order counts as well: login settings are refreshed before git and the monitors are
    // considered.
    EXPECT_EQ(functions(harness), c.calls);
    // Monitors without a baseline have no history to read: they only render.
    EXPECT_FALSE(harness.state().runtime.at("m1").loading);
  }
}

TEST(Events, WakeChecksEveryIdleMonitorInTheSameTurn) {
  HarnessOptions options;
  options.config.monitors = {monitor("m1"), monitor("m2"), monitor("m3", true)};
  EngineHarness harness(std::move(options));
  harness.state().system_ready = true;
  // Due times are pushed five minutes ahead, so the checks seen below can only come from the wake
  // and not from ordinary scheduling.
  for (auto& [id, entry] : harness.state().schedule) entry.next_due = harness.now() + std::chrono::minutes(5);
  harness.send(event::Wake{});
  // A single turn has to handle the wake and start the checks; m3 is paused and must stay idle.
  run_engine_turn(harness.state());
  EXPECT_TRUE(harness.state().schedule.at("m1").in_flight);
  EXPECT_TRUE(harness.state().schedule.at("m2").in_flight);
  EXPECT_FALSE(harness.state().schedule.at("m3").in_flight);
  EXPECT_EQ(harness.count("bbl_refresh_notification_settings"), 1u);
  EXPECT_TRUE(harness.settle());
}

TEST(Events, OpeningThePanelClearsTheUnreadCountOnce) {
  HarnessOptions options;
  options.config.unread_count = 5;
  EngineHarness harness(std::move(options));
  handle_event(harness.state(), event::PanelOpened{});
  EXPECT_EQ(harness.state().config.unread_count, 0u);
  // Read back from disk, to show that the zero was saved and not only set in memory.
  EXPECT_EQ(load_config_file((harness.data_directory() / "state.json").string())->unread_count, 0u);
  EXPECT_NE(harness.last_view().find(R"("status_icon":"idle")"), std::string::npos);

  // With the count already at 0 a second opening has nothing to save. Removing the file makes an
  // unwanted save visible, since it would create the file again.
  std::filesystem::remove(harness.data_directory() / "state.json");
  handle_event(harness.state(), event::PanelOpened{});
  EXPECT_FALSE(std::filesystem::exists(harness.data_directory() / "state.json")) << "nothing to save";
  // One render for each opening, including the second, which saved nothing.
  EXPECT_EQ(harness.count("bbl_render"), 2u);

  HarnessOptions failing;
  failing.config.unread_count = 5;
  // When the save fails, the copy with the cleared count is not adopted: the count stays 5 and the
  // failure becomes the status message.
  failing.can_save = false;
  EngineHarness without_store(std::move(failing));
  handle_event(without_store.state(), event::PanelOpened{});
  EXPECT_EQ(without_store.state().config.unread_count, 5u);
  EXPECT_EQ(without_store.state().status_message, kConfigSaveFailed);
}

TEST(Events, ReportedStatesAreStoredOrBecomeUnknown) {
  struct Case {
    PlatformEvent event;
    std::string notification_status;
    bool notification_disabled;
    std::string login_state;
    std::string login_error;
  };
  // Each event may touch only its own pair of fields: notification events leave login_error at
  // "earlier", login events leave the notification fields alone. "Authorized" fails on its capital
  // letter; "on" is no accepted login word, yet the error text that came with it is kept.
  const Case cases[] = {
      {event::NotificationState{true, "denied"}, "denied", true, "unknown", "earlier"},
      {event::NotificationState{false, ""}, "unknown", false, "unknown", "earlier"},
      {event::NotificationState{false, "Authorized"}, "unknown", false, "unknown", "earlier"},
      {event::LoginState{"enabled", ""}, "unknown", false, "enabled", ""},
      {event::LoginState{"requires_approval", "needs approval"}, "unknown", false, "requires_approval",
       "needs approval"},
      {event::LoginState{"on", "x"}, "unknown", false, "unknown", "x"},
  };
  for (const Case& c : cases) {
    EngineHarness harness;
    // A non-empty start value makes it visible that a login event without an error clears the old
    // one.
    harness.state().login_error = "earlier";
    handle_event(harness.state(), c.event);
    EXPECT_EQ(harness.state().notification_status, c.notification_status);
    EXPECT_EQ(harness.state().notification_disabled, c.notification_disabled);
    EXPECT_EQ(harness.state().login_state, c.login_state);
    EXPECT_EQ(harness.state().login_error, c.login_error);
    EXPECT_EQ(harness.count("bbl_render"), 1u);
  }
}

TEST(Events, FrontEndFailuresBecomeTheStatusMessage) {
  EngineHarness harness;
  handle_event(harness.state(), event::NotificationError{"通知失败"});
  EXPECT_EQ(harness.state().status_message, "通知失败");
  handle_event(harness.state(), event::SoundError{"声音失败"});
  EXPECT_EQ(harness.state().status_message, "声音失败");
  handle_event(harness.state(), event::ProtocolError{std::string(kInvalidInterfaceCommand)});
  EXPECT_EQ(harness.state().status_message, kInvalidInterfaceCommand);
  // One render per failure; the quit that follows only returns false.
  EXPECT_EQ(harness.count("bbl_render"), 3u);
  EXPECT_FALSE(handle_event(harness.state(), event::Quit{}));
}

TEST(Events, AStartupNoticeOutlastsSavesUntilThePanelHasBeenOpened) {
  const std::string recovered = "监控数据读取失败，已恢复上一份有效配置；为避免重复提醒，将重新建立监控基线";
  HarnessOptions options;
  options.notice = recovered;
  EngineHarness harness(std::move(options));
  // Saves by way of a real command. Each call uses a different interval, and the check on the
  // configuration proves that the save was adopted before the test looks at the message.
  auto save_interval = [&](uint32_t minutes) {
    harness.send(command::SetCheckInterval{minutes});
    harness.drain();
    EXPECT_EQ(harness.state().config.check_interval, minutes);
  };
  save_interval(5);
  EXPECT_EQ(harness.state().status_message, recovered) << "a save before anyone could read it";
  // The sound error takes over status_message for a while; the save with interval 6 then puts the
  // startup notice back, because startup_notice is kept apart from the message on show.
  handle_event(harness.state(), event::SoundError{"声音失败"});
  save_interval(6);
  EXPECT_EQ(harness.state().status_message, recovered) << "a passing error does not take it along";

  handle_event(harness.state(), event::PanelOpened{});
  // Opening the panel clears only startup_notice. The text on show stays until the save with
  // interval 7, which has no notice left to put back.
  EXPECT_EQ(harness.state().status_message, recovered);
  save_interval(7);
  EXPECT_EQ(harness.state().status_message, "");
}

// The monitor is unpaused, yet system_ready must leave the request to the self-test pass. A count
// of 1 therefore covers both: readiness did not ask, and the repeated passes asked only once.
TEST(Events, SelfTestAsksForPermissionOnceWhateverTheMonitors) {
  HarnessOptions options;
  options.self_test = true;
  options.config.monitors = {monitor("m1")};
  EngineHarness harness(std::move(options));
  handle_event(harness.state(), event::SystemReady{});
  harness.advance(std::chrono::seconds(3));
  for (int turn = 0; turn < 3; ++turn) run_self_test_pass(harness.state());
  EXPECT_EQ(harness.count("bbl_request_notifications"), 1u);
}

TEST(Events, AnOpenedNotificationShowsThePanelEvenForARemovedMonitor) {
  EngineHarness harness;
  // There is no monitor m9, so refresh_history returns before it renders, and showing the panel is
  // the sole call.
  handle_event(harness.state(), event::NotificationOpen{"m9"});
  EXPECT_EQ(harness.bridge().calls(), (std::vector<BridgeCall>{{"bbl_show_panel", {"m9"}}}));
}

TEST(Events, SelfTestAnswersEveryAuthorizationWithATestNotification) {
  HarnessOptions options;
  options.self_test = true;
  options.config.language = "zh";
  EngineHarness harness(std::move(options));
  // A refusal is used on purpose: the notification, in the configured language, and the sound must
  // go out all the same.
  handle_event(harness.state(), event::NotificationAuthorization{false});
  EXPECT_EQ(harness.bridge().calls(),
            (std::vector<BridgeCall>{
                {"bbl_notify", {"system-test", "Brookbell · 测试通知", "通知与独立提示音能力检查。未监控真实仓库。"}},
                {"bbl_play_sound", {"", "1"}}}));

  // Outside self-test mode even a granted permission causes no front-end call.
  EngineHarness normal;
  handle_event(normal.state(), event::NotificationAuthorization{true});
  EXPECT_TRUE(normal.bridge().calls().empty());
}

TEST(Diagnostics, RecordsAreSortedLinesWhenSwitchedOn) {
  ScopedEnvironmentVariable on("BBL_DIAGNOSTICS", "");
  HarnessOptions options;
  options.with_git = false;
  EngineHarness harness(std::move(options));
  // With stop set beforehand the loop ends without waiting for messages, and the events below are
  // handled by direct calls.
  std::atomic<bool> stop{true};
  run_engine_loop(harness.state(), stop);
  // Not an accepted status, so the record must carry "unknown" instead of the reported word.
  handle_event(harness.state(), event::NotificationState{true, "weird"});
  // Keys are out of order at both levels, so the expected line shows that nested objects are
  // sorted too: zeta moves to the end, and b, a becomes a, b.
  JsonObject payload{{"type", "status_item_state"}, {"zeta", 1}, {"alpha", JsonObject{{"b", 1}, {"a", 2}}}};
  handle_event(harness.state(), event::Diagnostic{JsonValue(payload)});
  EXPECT_EQ(read_file(harness.data_directory() / "diagnostics.ndjson"),
            R"({"git_available":false,"git_path":null,"monitors":0,"type":"runtime_started"})"
            "\n"
            R"({"disabled":true,"status":"unknown","type":"notification_state"})"
            "\n"
            R"({"alpha":{"a":2,"b":1},"type":"status_item_state","zeta":1})"
            "\n");
  // That one render belongs to the notification event.
  EXPECT_EQ(harness.count("bbl_render"), 1u) << "a diagnostic event changes nothing";
}

}  // namespace
}  // namespace bb::testing
