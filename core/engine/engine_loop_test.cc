// The loop: one render per turn of the latest state, none lost to pacing; a bounded number of
// checks at once, every monitor still checked; and its end: quit stops it, git is stopped with
// it, and the inbox takes no more messages.
#include "core/engine/engine_loop.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "core/engine/engine_harness_test.h"
#include "core/engine/view_pacing.h"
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

// Within a pass, worker outcomes render only once they make their share of the pass and the last
// view had its time; whatever is held back still goes out, and the outcome that ends the pass
// and a user's action are shown at once.
TEST(EngineLoop, APassRendersItsShareOfOutcomesAndItsEndAtOnceAndLosesNothing) {
  EngineHarness harness(monitors_of("/nonexistent/brookbell/r", 4));
  EngineState& state = harness.state();
  for (auto& [id, entry] : state.schedule) entry.in_flight = true;
  state.running_checks = 4;
  auto outcome = [&](const std::string& id) {
    harness.state().inbox->send(CheckFinished{id, fail("outcome of " + id), 0});
    ASSERT_TRUE(run_engine_turn(state, std::chrono::milliseconds(0)));
  };
  auto pace = [&](size_t outcomes, std::chrono::milliseconds spacing, std::chrono::milliseconds hold) {
    state.view.outcomes_per_render = outcomes;
    state.view.next_allowed = std::chrono::steady_clock::now() + spacing;
    state.view.longest_hold = hold;
  };
  using std::chrono::milliseconds;
  using std::chrono::hours;

  // Two outcomes make a share, but the last view's time has not passed: held until it has.
  pace(2, milliseconds(300), hours(1));
  outcome("m0");
  outcome("m1");
  EXPECT_EQ(harness.count("bbl_render"), 0u);
  ASSERT_TRUE(harness.pump_until([&] { return harness.count("bbl_render") > 0; }));
  EXPECT_GE(std::chrono::steady_clock::now(), state.view.next_allowed - milliseconds(300));
  EXPECT_NE(harness.last_view().find(R"("status":"outcome of m1")"), std::string::npos) << harness.last_view();

  // Less than a share waits for the longest hold of the view, then goes out all the same.
  pace(5, milliseconds(0), milliseconds(200));
  outcome("m2");
  EXPECT_EQ(harness.count("bbl_render"), 1u);
  ASSERT_TRUE(harness.pump_until([&] { return harness.count("bbl_render") > 1; }));
  EXPECT_FALSE(state.view.stale);

  // A user's action is not paced.
  pace(5, hours(1), hours(1));
  harness.send(event::NotificationError{"shown at once"});
  ASSERT_TRUE(run_engine_turn(state, std::chrono::milliseconds(0)));
  EXPECT_EQ(harness.count("bbl_render"), 3u);

  // Nor is the outcome that ends the pass.
  pace(5, hours(1), hours(1));
  outcome("m3");
  EXPECT_EQ(state.running_checks, 0u);
  EXPECT_EQ(harness.count("bbl_render"), 4u);
  EXPECT_NE(harness.last_view().find(R"("status":"outcome of m3")"), std::string::npos) << harness.last_view();
}

// A pass over many monitors with a large view writes a bounded number of views, however long it
// takes; a small view may go out after every few outcomes.
TEST(EngineLoop, RendersOfAPassAreSpreadByTheSizeOfTheView) {
  struct Case {
    size_t view_bytes;
    size_t monitors;
    size_t outcomes_per_render;
  };
  const std::vector<Case> cases = {
      {3'300'000, 500, 132}, {660'000, 100, 6}, {40'000, 50, 1}, {0, 0, 1}, {12 * 1024 * 1024, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.monitors) + " monitors, " + std::to_string(c.view_bytes) + " bytes");
    EXPECT_EQ(outcomes_per_render(c.view_bytes, c.monitors), c.outcomes_per_render);
    // Renders on the way, besides the one that ends the pass.
    const size_t renders_before_the_end = c.monitors / c.outcomes_per_render;
    EXPECT_LE(renders_before_the_end * c.view_bytes, 12u * 1024 * 1024);
  }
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
