// The loop: one render per turn of the latest state, none lost to pacing; a bounded number of
// checks at once, every monitor still checked; and its end: quit stops it, git is stopped with
// it, and the inbox takes no more messages.
#include "core/engine/engine_loop.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/engine_harness_test.h"
#include "core/state/value_rules.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

TEST(EngineLoop, QuitStopsGitAndClosesTheInbox) {
  EngineHarness harness;
  // A registered child in its own process group stands for a git that is still running.
  pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    ::pause();
    ::_exit(0);
  }
  ::setpgid(child, child);
  harness.state().git->children->start([&] { return std::optional<pid_t>(child); });

  harness.send(event::PanelOpened{});
  harness.send(event::Quit{});
  harness.send(event::PanelOpened{});
  std::atomic<bool> never{false};
  run_engine_loop(harness.state(), never);

  EXPECT_TRUE(harness.state().git->stop_flag->load());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(harness.count("bbl_render"), 1u) << "the message after quit is never handled";
  EXPECT_FALSE(harness.state().inbox->send(UiEvent{event::Wake{}}));
}

HarnessOptions monitors_of(const std::string& path, size_t count) {
  HarnessOptions options;
  for (size_t i = 0; i < count; ++i) {
    Monitor monitor;
    monitor.id = "m" + std::to_string(i);
    monitor.name = "repo";
    monitor.path = path;
    monitor.remote = "origin";
    monitor.branch = "b" + std::to_string(i);
    options.config.monitors.push_back(monitor);
  }
  return options;
}

TEST(EngineLoop, ATurnRendersOnceTheLatestState) {
  EngineHarness harness(monitors_of("/nonexistent/brookbell/r", 3));
  for (const char* id : {"m0", "m1", "m2"}) {
    harness.state().schedule.at(id).in_flight = true;
    harness.state().inbox->send(CheckFinished{id, fail(std::string("failed ") + id), 0});
  }
  ASSERT_TRUE(run_engine_turn(harness.state(), std::chrono::milliseconds(0)));
  EXPECT_EQ(harness.count("bbl_render"), 1u);
  EXPECT_NE(harness.last_view().find(R"("status":"failed m2")"), std::string::npos) << harness.last_view();

  // A user action is shown on its own turn.
  for (const char* text : {"first", "second"}) harness.send(event::NotificationError{text});
  ASSERT_TRUE(run_engine_turn(harness.state(), std::chrono::milliseconds(0)));
  EXPECT_EQ(harness.count("bbl_render"), 2u);
  EXPECT_NE(harness.last_view().find(R"("error":"first")"), std::string::npos);
}

TEST(EngineLoop, OutcomesThatComeTooFastForTheViewAreRenderedLaterNotLost) {
  EngineHarness harness(monitors_of("/nonexistent/brookbell/r", 1));
  EngineState& state = harness.state();
  auto outcome = [&](const char* error) {
    state.schedule.at("m0").in_flight = true;
    harness.state().inbox->send(CheckFinished{"m0", fail(error), 0});
    ASSERT_TRUE(run_engine_turn(state, std::chrono::milliseconds(0)));
  };
  // As if a large view had just been written.
  state.view.next_allowed = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  outcome("older outcome");
  outcome("newest outcome");
  EXPECT_EQ(harness.count("bbl_render"), 0u);
  ASSERT_TRUE(harness.pump_until([&] { return harness.count("bbl_render") > 0; }));
  EXPECT_GE(std::chrono::steady_clock::now(), state.view.next_allowed - std::chrono::milliseconds(300));
  EXPECT_EQ(harness.count("bbl_render"), 1u);
  EXPECT_NE(harness.last_view().find(R"("status":"newest outcome")"), std::string::npos) << harness.last_view();
  EXPECT_FALSE(state.view.stale);
}

TEST(EngineLoop, ChecksRunAtMostTheLimitAtOnceAndEveryMonitorIsChecked) {
  WatchedRepository repository;
  for (int i = 0; i < 9; ++i) repository.push("b" + std::to_string(i));
  EngineHarness harness(monitors_of(repository_root_key(repository.user().string()).value(), 9));
  EngineState& state = harness.state();
  state.limits.checks = 3;
  harness.send(event::SystemReady{});
  std::vector<std::string> first_started;
  size_t most_in_flight = 0;
  ASSERT_TRUE(harness.pump_until([&] {
    size_t in_flight = 0;
    for (const auto& [id, entry] : state.schedule) {
      if (!entry.in_flight) continue;
      ++in_flight;
      if (first_started.size() < 3 && std::ranges::find(first_started, id) == first_started.end()) {
        first_started.push_back(id);
      }
    }
    most_in_flight = std::max({most_in_flight, in_flight, state.running_checks});
    return std::ranges::all_of(state.config.monitors, [](const Monitor& m) { return m.tip.has_value(); });
  }));
  EXPECT_EQ(most_in_flight, 3u);
  std::ranges::sort(first_started);
  EXPECT_EQ(first_started, (std::vector<std::string>{"m0", "m1", "m2"})) << "due monitors start in order";
  ASSERT_TRUE(harness.settle());
  EXPECT_EQ(state.running_checks, 0u);
  EXPECT_EQ(state.running_history_reads, 0u);
}

}  // namespace
}  // namespace bb::testing
