// Outcomes of checks and history reads as the engine receives them: what is saved, what is
// alerted and what is dropped as stale.
#include "core/engine/check_outcome.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"
#include "core/engine/history_refresh.h"
#include "core/engine/notification_text.h"
#include "core/engine/scheduler.h"

namespace bb::testing {
namespace {

const std::string kOld(40, '0');
// Equal to the hash that commit_by gives its commits, so the tip in report() names one of them.
const std::string kNew(40, 'c');

// A monitor whose baseline is kOld. Its path does not exist, so a real git read started with
// `with_git` can only fail, and tests hand in the answers themselves. The ignored author is stored
// under the path, not the id.
HarnessOptions one_monitor(bool with_git = false) {
  HarnessOptions options;
  Monitor monitor;
  monitor.id = "m1";
  monitor.name = "repo";
  monitor.path = "/nonexistent/brookbell/r";
  monitor.remote = "origin";
  monitor.branch = "main";
  monitor.tip = kOld;
  monitor.seen = {kOld};
  options.config.monitors = {monitor};
  options.config.language = "zh";
  options.config.ignored_authors[monitor.path] = {{"Bot", "bot@x"}};
  options.with_git = with_git;
  return options;
}

CommitRecord commit_by(std::string author, std::string email, std::string message = "msg") {
  return CommitRecord{std::string(40, 'c'), std::move(author), std::move(email), "2024-05-01 09:30:00 +0800",
                      std::move(message), 1714527000};
}

// A successful check that moves the tip from kOld to kNew. Token 0 is that of a fresh schedule
// entry and stays valid for repeated checks as long as the entry is not reset.
CheckFinished report(std::vector<CommitRecord> commits, uint64_t token = 0) {
  CheckReport check;
  check.seen = {kOld, kNew};
  check.tip = kNew;
  check.commits = std::move(commits);
  return CheckFinished{"m1", check, token};
}

// Puts the schedule entry in the state of a running check. Each outcome needs its own call, since
// accepting one clears the flag and the next would be dropped as stale.
void start_check(EngineHarness& harness) {
  ScheduleEntry& entry = harness.state().schedule.at("m1");
  entry.in_flight = true;
  entry.running_token = entry.token;
}

// The harness starts without this file, so its existence proves that a save took place.
bool state_file_exists(EngineHarness& harness) {
  return std::filesystem::exists(harness.data_directory() / "state.json");
}

TEST(CheckOutcome, NotificationTextCutsTheMessageAndCountsTheRest) {
  Monitor monitor;
  monitor.name = "仓库";
  monitor.remote = "origin";
  monitor.branch = "dev";
  std::string long_message;
  // Alternating two-byte and one-byte characters tells a cut by characters from one by bytes. The
  // first 800 are 400 "é" and 400 "x", so 400 * 2 + 400 = 1200 bytes.
  for (int i = 0; i < 1000; ++i) long_message += (i % 2 == 0) ? "é" : "x";
  std::vector<CommitRecord> kept{commit_by("Ann", "a@x", long_message), commit_by("Cy", "c@x")};
  NotificationText text = new_commits_notification("zh", monitor, kept);
  EXPECT_EQ(text.title, "仓库 / origin/dev 有 2 条新提交");
  // The body shows only the first commit. The title counts both, while the last line counts the 2
  // - 1 = 1 not shown.
  EXPECT_EQ(text.body, "Ann · 2024-05-01 09:30:00 +0800\n" + first_scalar_values(long_message, 800) +
                           "\n其余 1 条，打开查看");
  EXPECT_EQ(first_scalar_values(long_message, 800).size(), 1200u);

  // With a single commit the title carries no number and the body has no closing line about the
  // rest.
  NotificationText single = new_commits_notification("zh", monitor, {commit_by("Ann", "a@x", "short")});
  EXPECT_EQ(single.title, "仓库 / origin/dev 有新提交");
  EXPECT_EQ(single.body, "Ann · 2024-05-01 09:30:00 +0800\nshort");
}

TEST(CheckOutcome, AlertsWithoutSoundWhenSoundsAreOffButPreviewStillPlays) {
  HarnessOptions options = one_monitor();
  options.config.sound_enabled = false;
  options.config.sound_preset = "system_ping";
  EngineHarness harness(std::move(options));
  start_check(harness);
  handle_check_finished(harness.state(), report({commit_by("Ann", "a@x")}));
  // The sound setting silences only the sound; the notification still goes out.
  EXPECT_EQ(harness.count("bbl_notify"), 1u);
  EXPECT_EQ(harness.count("bbl_play_sound"), 0u);
  // The preview goes through the command queue, so it has no effect until drain. No sound was
  // played before it, so the one call found below must be its own.
  harness.send(command::PreviewSound{});
  harness.drain();
  EXPECT_EQ(harness.bridge().calls_to("bbl_play_sound"),
            (std::vector<BridgeCall>{{"bbl_play_sound", {"preset:system_ping", "1"}}}));
}

TEST(CheckOutcome, OnlyIgnoredAuthorsMoveTheBaselineSilently) {
  EngineHarness harness(one_monitor());
  harness.state().status_message = "earlier failure";
  start_check(harness);
  // The name differs from "Bot", so the match rests on the email alone, with case and surrounding
  // spaces ignored.
  handle_check_finished(harness.state(), report({commit_by(" Someone ", " BOT@x ")}));
  EXPECT_EQ(harness.state().status_message, "") << "a successful save clears the message";
  // The tip moves although nothing was alerted.
  EXPECT_EQ(harness.state().config.monitors[0].tip, kNew);
  EXPECT_TRUE(state_file_exists(harness));
  EXPECT_EQ(harness.state().config.unread_count, 0u);
  EXPECT_FALSE(harness.state().config.latest_update.has_value());
  EXPECT_EQ(harness.count("bbl_notify") + harness.count("bbl_play_sound"), 0u);
}

TEST(CheckOutcome, NothingNewWithTheSameTipSavesNothing) {
  EngineHarness harness(one_monitor());
  start_check(harness);
  CheckReport unchanged;
  // Seen set and tip equal the monitor's own and there are no commits, so every comparison behind
  // `changed` is false.
  unchanged.seen = {kOld};
  unchanged.tip = kOld;
  harness.state().status_message = "earlier failure";
  handle_check_finished(harness.state(), CheckFinished{"m1", unchanged, 0});
  EXPECT_FALSE(state_file_exists(harness));
  EXPECT_EQ(harness.state().status_message, "earlier failure");
  EXPECT_FALSE(harness.state().schedule.at("m1").in_flight);
  // The view is still drawn once, since the end of the check is itself a visible change.
  EXPECT_EQ(harness.count("bbl_render"), 1u);
}

TEST(CheckOutcome, StaleOutcomesChangeNothingButTheFlag) {
  struct Case {
    const char* name;
    std::function<void(EngineHarness&)> meanwhile;
  };
  // Each case is stopped at a different point: by the paused flag, by the schedule entry that
  // reset_schedule altered, and by the failed monitor lookup.
  const Case cases[] = {
      {"paused while checking", [](EngineHarness& h) { h.state().config.monitors[0].paused = true; }},
      {"edited while checking", [](EngineHarness& h) { reset_schedule(h.state(), "m1"); }},
      {"removed while checking", [](EngineHarness& h) { h.state().config.monitors.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineHarness harness(one_monitor());
    start_check(harness);
    c.meanwhile(harness);
    // Taken after `meanwhile`, which itself changes the Config in two of the cases; the comparison
    // is to show only what the outcome did.
    Config before = harness.state().config;
    handle_check_finished(harness.state(), report({commit_by("Ann", "a@x")}));
    EXPECT_EQ(harness.state().config, before);
    EXPECT_FALSE(state_file_exists(harness));
    EXPECT_EQ(harness.count("bbl_notify"), 0u);
  }
}

TEST(CheckOutcome, ARewrittenHistoryShowsTheNoteAndAnErrorKeepsTheBaseline) {
  EngineHarness harness(one_monitor());
  start_check(harness);
  CheckFinished rewritten = report({});
  // The report carries no note of its own, which would otherwise take the place of the rewrite
  // notice.
  rewritten.result->rebaselined = true;
  handle_check_finished(harness.state(), std::move(rewritten));
  EXPECT_EQ(harness.state().runtime.at("m1").notice, kBranchHistoryRewritten);

  start_check(harness);
  handle_check_finished(harness.state(), CheckFinished{"m1", fail(std::string(kGitTimedOut)), 0});
  EXPECT_EQ(harness.state().runtime.at("m1").notice, kGitTimedOut);
  // kNew comes from the first, accepted outcome; the failed check neither moves the tip on nor
  // sets it back to kOld.
  EXPECT_EQ(harness.state().config.monitors[0].tip, kNew);
}

TEST(CheckOutcome, WritesOneRecordPerOutcome) {
  ScopedEnvironmentVariable on("BBL_DIAGNOSTICS", "1");
  EngineHarness harness(one_monitor());
  start_check(harness);
  // Four commits, but the one by Bot is ignored, hence the count of 3 in the record.
  handle_check_finished(harness.state(), report({commit_by("Ann", "a@x"), commit_by("Cy", "c@x"),
                                                 commit_by("Di", "d@x"), commit_by("Bot", "bot@x")}));
  start_check(harness);
  handle_check_finished(harness.state(), CheckFinished{"m1", fail(std::string(kGitTimedOut)), 0});
  start_check(harness);
  // A non-empty directory with the backup's name cannot be replaced by a file, which makes the
  // next save fail. It is created only now because the first outcome had to be saved.
  std::filesystem::create_directories(harness.data_directory() / "state.previous.json" / "occupied");
  CheckFinished moved = report({});
  // After the first outcome the baseline is kNew, so going back to kOld is a change that forces a
  // save. With the same tip nothing would be written and the failure would not show.
  moved.result->tip = kOld;
  handle_check_finished(harness.state(), std::move(moved));
  // The third outcome leaves a single line because a failed save returns before the alert and
  // completion records. Within each record the keys are in alphabetical order.
  EXPECT_EQ(read_file(harness.data_directory() / "diagnostics.ndjson"),
            "{\"count\":3,\"id\":\"m1\",\"type\":\"new_commit_batch\"}\n"
            "{\"id\":\"m1\",\"type\":\"check_failed\"}\n"
            "{\"id\":\"m1\",\"type\":\"state_save_failed\"}\n");
}

TEST(CheckOutcome, TheUnreadCountSaturates) {
  HarnessOptions options = one_monitor();
  // Adding the two commits would wrap around to 0 in plain unsigned arithmetic.
  options.config.unread_count = UINT64_MAX - 1;
  EngineHarness harness(std::move(options));
  start_check(harness);
  handle_check_finished(harness.state(), report({commit_by("Ann", "a@x"), commit_by("Cy", "c@x")}));
  EXPECT_EQ(harness.state().config.unread_count, UINT64_MAX);
}

// A successful answer for m1, as a history read would deliver it. It is accepted only if `request`
// is the number of the read still pending, so tests take it from the runtime.
HistoryLoaded lists_for(const std::string& tip, uint64_t request, uint64_t token = 0) {
  HistoryLists lists;
  lists.recent = {commit_by("Ann", "a@x")};
  lists.history = lists.recent;
  lists.authors = std::vector<Author>{{"Ann", "a@x"}};
  return HistoryLoaded{"m1", tip, "https://github.com/o/r/commit/", lists, token, request};
}

TEST(HistoryRefresh, ACheckPutsTheAuthorsOfItsNewCommitsInFront) {
  HarnessOptions options = one_monitor();
  EngineHarness harness(std::move(options));
  EngineState& state = harness.state();
  MonitorRuntime& runtime = state.runtime.at("m1");
  runtime.authors = {{"Bob", ""}, {"Ann", "a@x"}};
  // The author list is extended only when it was built for the monitor's current tip, which is
  // kOld here.
  runtime.authors_tip = kOld;
  start_check(harness);
  // Ignored or not, every new commit's author joins the list, newest first in its newest spelling.
  handle_check_finished(state, report({commit_by("Bot", "bot@x"), commit_by("Ann B.", "A@X")}));
  // "A@X" counts as the same author as "a@x", so the older "Ann" entry gives way to "Ann B." and
  // is not kept beside it. Bob has no new commit and moves behind the two.
  EXPECT_EQ(state.runtime.at("m1").authors,
            (std::vector<Author>{{"Bot", "bot@x"}, {"Ann B.", "A@X"}, {"Bob", ""}}));
  EXPECT_EQ(state.runtime.at("m1").authors_tip, kNew);
}

TEST(HistoryRefresh, OneReadAtATimeAndNoRepeatWithinAMinute) {
  // Git is switched on so that refresh_history really starts a read and sets `loading`.
  EngineHarness harness(one_monitor(/*with_git=*/true));
  EngineState& state = harness.state();
  refresh_history(state, "m1");
  ASSERT_TRUE(state.runtime.at("m1").loading);
  uint64_t request = state.runtime.at("m1").history_request;
  refresh_history(state, "m1");
  EXPECT_EQ(state.runtime.at("m1").history_request, request) << "a read is already running";

  // The worker's own answer (an error: the folder does not exist) is superseded by this one.
  handle_history_loaded(state, lists_for(kOld, request));
  EXPECT_FALSE(state.runtime.at("m1").loading);
  EXPECT_EQ(state.runtime.at("m1").history_tip, kOld);
  EXPECT_EQ(state.runtime.at("m1").recent.size(), 1u);

  size_t renders = harness.count("bbl_render");
  // Time passes only through advance, so the limit is tested exactly: 59 seconds start no read,
  // and one more makes the full minute.
  harness.advance(std::chrono::seconds(59));
  refresh_history(state, "m1");
  EXPECT_FALSE(state.runtime.at("m1").loading);
  // refresh_history draws the view even when it decides not to read.
  EXPECT_EQ(harness.count("bbl_render"), renders + 1);

  harness.advance(std::chrono::seconds(1));
  refresh_history(state, "m1");
  EXPECT_TRUE(state.runtime.at("m1").loading) << "a minute later the links are read again";
  harness.settle();
}

TEST(HistoryRefresh, AResultForAnOlderTipStartsANewRead) {
  EngineHarness harness(one_monitor(/*with_git=*/true));
  EngineState& state = harness.state();
  refresh_history(state, "m1");
  uint64_t request = state.runtime.at("m1").history_request;
  // The tip moves while the read for kOld is pending, so its answer is outdated although the
  // request number still matches.
  state.config.monitors[0].tip = kNew;
  handle_history_loaded(state, lists_for(kOld, request));
  EXPECT_TRUE(state.runtime.at("m1").loading);
  EXPECT_NE(state.runtime.at("m1").history_request, request);
  // The outdated lists are not shown even for the time the new read takes.
  EXPECT_TRUE(state.runtime.at("m1").recent.empty());

  // A result that answers no pending request is dropped.
  handle_history_loaded(state, lists_for(kNew, request));
  EXPECT_TRUE(state.runtime.at("m1").recent.empty());

  // An error keeps the lists of the last good read.
  uint64_t current = state.runtime.at("m1").history_request;
  // This answer carries the number of the second read and fits the current tip, so its one commit
  // becomes the list that the later error must preserve.
  handle_history_loaded(state, lists_for(kNew, current));
  refresh_history(state, "m1");
  // Two minutes are past the one-minute limit, so the next refresh starts a read and issues the
  // request number that the failed answer has to carry.
  harness.advance(std::chrono::minutes(2));
  refresh_history(state, "m1");
  HistoryLoaded failed{"m1", kNew, std::nullopt, MessageKey("读取失败"), 0, state.runtime.at("m1").history_request};
  handle_history_loaded(state, failed);
  EXPECT_EQ(state.runtime.at("m1").history_error, "读取失败");
  EXPECT_EQ(state.runtime.at("m1").recent.size(), 1u);
  harness.settle();
}

}  // namespace
}  // namespace bb::testing
