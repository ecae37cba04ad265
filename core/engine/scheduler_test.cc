// When monitors become due, and which passes start checks.
#include <gtest/gtest.h>

#include "core/engine/check_outcome.h"
#include "core/engine/engine_harness_test.h"
#include "core/engine/scheduler.h"

namespace bb::testing {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

// The path is under a folder that does not exist, so a check the scheduler really starts on this
// monitor fails instead of reading a repository.
Monitor monitor_named(std::string id, bool paused = false) {
  Monitor monitor;
  monitor.id = id;
  monitor.name = "repo";
  monitor.path = "/nonexistent/brookbell/" + id;
  monitor.remote = "origin";
  monitor.branch = "main";
  monitor.paused = paused;
  return monitor;
}

// The interval is 5 minutes, which the due times below build on: an outcome arriving at minute 2
// makes the next check due at minute 7.
HarnessOptions three_monitors(bool third_paused = false) {
  HarnessOptions options;
  options.config.monitors = {monitor_named("m1"), monitor_named("m2"), monitor_named("m3", third_paused)};
  options.config.check_interval = 5;
  return options;
}

// The token says which generation of check the outcome belongs to; the cases pass 0, the token of
// an entry that was never reset.
CheckFinished failed_check(const std::string& id, uint64_t token) {
  return CheckFinished{id, fail(std::string("网络错误")), token};
}

// Marks the entry as running under its current token without starting any work, so the test
// decides when the outcome arrives. The entry must exist, since at() throws otherwise.
void start_fake_check(EngineState& state, const std::string& id) {
  ScheduleEntry& entry = state.schedule.at(id);
  entry.in_flight = true;
  entry.running_token = entry.token;
}

TEST(NextDue, FollowsEveryTrigger) {
  struct Case {
    const char* name;
    std::function<void(EngineHarness&)> act;
    // Offsets of m1's next check from the harness's start; none when its entry must be gone.
    std::optional<minutes> m1_due;
    bool m1_in_flight = false;
    bool m1_recheck = false;
  };
  const Case cases[] = {
      {"startup makes every monitor due at once", [](EngineHarness&) {}, minutes(0)},
      {"an outcome of the running check: the interval counts from its arrival",
       [](EngineHarness& h) {
         // Starts at minute 0 and ends at minute 2, so the next check is due at 2 + 5 = 7, not at
         // 5.
         start_fake_check(h.state(), "m1");
         h.advance(minutes(2));
         handle_check_finished(h.state(), failed_check("m1", 0));
       },
       minutes(7)},
      {"an outcome after a wake: due as soon as it arrives",
       [](EngineHarness& h) {
         start_fake_check(h.state(), "m1");
         h.advance(minutes(1));
         // The wake at minute 1 finds the check running and marks a recheck, so the outcome at
         // minute 3 makes the monitor due at 3 instead of 3 + 5 = 8.
         make_all_due_after_wake(h.state());
         h.advance(minutes(2));
         handle_check_finished(h.state(), failed_check("m1", 0));
       },
       minutes(3)},
      {"an outcome after an edit keeps the edit's due time",
       [](EngineHarness& h) {
         start_fake_check(h.state(), "m1");
         h.advance(minutes(1));
         // The reset raises the entry's token to 1 while the running check keeps 0. Its outcome
         // still ends the run, but the due time stays at minute 1, when the edit happened.
         reset_schedule(h.state(), "m1");
         h.advance(minutes(2));
         handle_check_finished(h.state(), failed_check("m1", 0));
       },
       minutes(1)},
      {"an outcome for another generation of check changes nothing",
       [](EngineHarness& h) {
         // Resetting first means the fake check runs under token 1. The outcome with token 0 is
         // not from that run, so the entry stays in flight and due at minute 0.
         reset_schedule(h.state(), "m1");
         start_fake_check(h.state(), "m1");
         h.advance(minutes(2));
         handle_check_finished(h.state(), failed_check("m1", 0));
       },
       minutes(0), true},
      {"a paused monitor's outcome leaves its due time",
       [](EngineHarness& h) {
         start_fake_check(h.state(), "m1");
         // Pausing through the config alone leaves the schedule untouched, so this shows what the
         // outcome handler does by itself: it ends the run without adding the interval.
         h.state().config.monitors[0].paused = true;
         h.advance(minutes(2));
         handle_check_finished(h.state(), failed_check("m1", 0));
       },
       minutes(0)},
      {"a wake while checking marks the recheck",
       [](EngineHarness& h) {
         start_fake_check(h.state(), "m1");
         h.advance(minutes(3));
         // No outcome follows, so both flags remain visible: the check is still in flight and the
         // recheck is pending.
         make_all_due_after_wake(h.state());
       },
       minutes(3), true, true},
      {"a new interval counts from now for every monitor",
       [](EngineHarness& h) {
         h.advance(minutes(1));
         // Set at minute 1, so the due time is 1 + 20 = 21, although the monitors were already due
         // at 0.
         h.send(command::SetCheckInterval{20});
         h.drain();
       },
       minutes(21)},
      {"an interval out of range changes nothing",
       [](EngineHarness& h) {
         h.advance(minutes(1));
         // Had 61 been accepted, the due time would be 1 + 61 = 62; staying at 0 shows that
         // neither command reached the schedule.
         h.send(command::SetCheckInterval{61});
         h.send(command::SetCheckInterval{0});
         h.drain();
       },
       minutes(0)},
      {"pausing resets the schedule",
       [](EngineHarness& h) {
         h.advance(minutes(4));
         h.send(command::TogglePause{"m1"});
         h.drain();
       },
       minutes(4)},
      {"removing drops the entry",
       [](EngineHarness& h) {
         h.send(command::RemoveMonitor{"m1"});
         h.drain();
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness for each case keeps tokens, flags and clock offsets from leaking into the next
    // one.
    EngineHarness harness(three_monitors());
    // Taken before the case acts, because advancing the harness moves now() and the expected
    // offsets count from the start.
    const Instant start = harness.now();
    c.act(harness);
    auto entry = harness.state().schedule.find("m1");
    if (!c.m1_due) {
      EXPECT_EQ(entry, harness.state().schedule.end());
      continue;
    }
    // Stops the test here if the entry is missing, since the lines below dereference the iterator.
    ASSERT_NE(entry, harness.state().schedule.end());
    EXPECT_EQ(entry->second.next_due - start, *c.m1_due);
    EXPECT_EQ(entry->second.in_flight, c.m1_in_flight);
    EXPECT_EQ(entry->second.recheck, c.m1_recheck);
  }
}

// The token counts resets: m1 goes from 0 to 2 after two of them, while an id without an entry
// gets one that is due now and already at 1.
TEST(ResetSchedule, RaisesTheGenerationOrCreatesTheEntry) {
  EngineHarness harness(three_monitors());
  harness.advance(minutes(3));
  reset_schedule(harness.state(), "m1");
  reset_schedule(harness.state(), "m1");
  reset_schedule(harness.state(), "new");
  EXPECT_EQ(harness.state().schedule.at("m1").token, 2u);
  EXPECT_EQ(harness.state().schedule.at("new").token, 1u);
  EXPECT_EQ(harness.state().schedule.at("new").next_due, harness.now());
}

TEST(SchedulingPass, StartsDueMonitorsOnlyOnceReadyAndRendersOnce) {
  EngineHarness harness(three_monitors());
  // The monitors are due from the start, but the front end has not reported ready, so the pass
  // must neither start nor render anything.
  run_scheduling_pass(harness.state());
  EXPECT_EQ(harness.count("bbl_render"), 0u);
  EXPECT_FALSE(harness.state().schedule.at("m1").in_flight);

  handle_message(harness.state(), UiEvent{event::SystemReady{}});
  // Clears the calls recorded while handling the ready event, so the count of 1 below belongs to
  // the scheduling pass alone.
  harness.bridge().reset();
  run_scheduling_pass(harness.state());
  EXPECT_EQ(harness.count("bbl_render"), 1u);
  for (const char* id : {"m1", "m2", "m3"}) EXPECT_TRUE(harness.state().schedule.at(id).in_flight) << id;

  // A check that outlasts the interval is not started a second time.
  harness.advance(minutes(30));
  // The monitors are long past due but still in flight, so the pass starts nothing and the render
  // count stays at 1.
  run_scheduling_pass(harness.state());
  EXPECT_EQ(harness.count("bbl_render"), 1u);
  ASSERT_TRUE(harness.settle());
  // Each failed (the folders do not exist) and is retried after the normal interval.
  EXPECT_EQ(harness.state().schedule.at("m1").next_due, harness.now() + minutes(5));
  EXPECT_FALSE(harness.state().runtime.at("m1").notice.empty());
}

TEST(SchedulingPass, NeverChecksPausedMonitorsOrWithoutGit) {
  // After 600 minutes the paused m3 is far overdue, which shows that pausing, not the due time,
  // keeps it from starting.
  EngineHarness harness(three_monitors(/*third_paused=*/true));
  handle_message(harness.state(), UiEvent{event::SystemReady{}});
  harness.advance(minutes(600));
  run_scheduling_pass(harness.state());
  EXPECT_FALSE(harness.state().schedule.at("m3").in_flight);
  ASSERT_TRUE(harness.settle());

  HarnessOptions options = three_monitors();
  // The front end is ready here and the monitors are due, so the missing git is what holds the
  // checks back.
  options.with_git = false;
  EngineHarness without_git(std::move(options));
  handle_message(without_git.state(), UiEvent{event::SystemReady{}});
  without_git.bridge().reset();
  run_scheduling_pass(without_git.state());
  EXPECT_EQ(without_git.count("bbl_render"), 0u);
  EXPECT_FALSE(without_git.state().schedule.at("m1").in_flight);
}

TEST(SelfTestPass, AsksForPermissionOnceAfterTwoSecondsAndNeverChecks) {
  HarnessOptions options = three_monitors();
  options.self_test = true;
  EngineHarness harness(std::move(options));
  harness.advance(seconds(5));
  run_self_test_pass(harness.state());
  EXPECT_EQ(harness.count("bbl_request_notifications"), 0u) << "not before system_ready";

  // The self-test flag has to be set before the harness is constructed, so a lambda builds the
  // options in place.
  EngineHarness fresh([] {
    HarnessOptions o = three_monitors();
    o.self_test = true;
    return o;
  }());
  handle_message(fresh.state(), UiEvent{event::SystemReady{}});
  fresh.bridge().reset();
  // Exactly two seconds must not trigger the request; the extra millisecond further down crosses
  // the limit.
  fresh.advance(seconds(2));
  run_self_test_pass(fresh.state());
  EXPECT_EQ(fresh.count("bbl_request_notifications"), 0u) << "two seconds are not more than two";
  fresh.advance(std::chrono::milliseconds(1));
  // Repeated rounds show that the request goes out once and that the scheduling pass starts no
  // checks in self-test mode, although m1 is due.
  for (int i = 0; i < 3; ++i) {
    run_scheduling_pass(fresh.state());
    run_self_test_pass(fresh.state());
  }
  EXPECT_EQ(fresh.count("bbl_request_notifications"), 1u);
  EXPECT_FALSE(fresh.state().schedule.at("m1").in_flight);
}

}  // namespace
}  // namespace bb::testing
