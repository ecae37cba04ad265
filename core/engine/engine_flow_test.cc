// End to end through the inbox on real repositories: adding a repository from a branch listing,
// the first check's baseline, alerting only after a successful save, ignored authors, and a save
// that fails and is made good by the next check.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"
#include "core/state/state_file.h"
#include "core/state/value_rules.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

using std::chrono::minutes;

const CommitAuthor kAnn{"Ann", "ann@example.com"};
const CommitAuthor kBob{"Bob", "bob@example.com"};

// A file that does not load is recorded as a failure, and an empty Config is returned so that the
// caller's comparisons still run instead of reading a missing value.
Config read_state_file(const std::filesystem::path& path) {
  Result<Config> config = load_config_file(path.string());
  EXPECT_TRUE(config.has_value()) << path;
  return config.value_or(Config{});
}

// Each test gets its own repository and engine. The engine is declared last, so it is destroyed
// before the repository its monitors point at.
class EngineFlowTest : public ::testing::Test {
 protected:
  // The id must exist, because the lookup's result is dereferenced unchecked.
  const Monitor& monitor(std::string_view id) { return *engine_.state().find_monitor(id); }

  // A check round: the interval passes and every due monitor is checked.
  void next_round() {
    engine_.advance(minutes(1));
    // Waits until a check is seen running. Without this, settle() could find nothing in flight
    // before the scheduler had started anything, and return at once.
    ASSERT_TRUE(engine_.pump_until([&] {
      for (const auto& [id, entry] : engine_.state().schedule) {
        if (entry.in_flight) return true;
      }
      return false;
    }));
    // Covers history reads as well as checks, so callers can compare state without a late result
    // changing it.
    ASSERT_TRUE(engine_.settle());
  }

  WatchedRepository repository_;
  EngineHarness engine_;
};

// One story whose stages build on each other: the unread count goes 0, 3, 3, 3, 4, and each stage
// starts from the tip the previous one left.
TEST_F(EngineFlowTest, AddsARepositoryThenAlertsOnlyWhatWasSaved) {
  repository_.push("feature");
  engine_.send(event::SystemReady{});
  engine_.send(command::ListBranches{repository_.user().string(), "list-1"});
  ASSERT_TRUE(engine_.pump_until([&] { return engine_.count("bbl_branches_result") == 1; }));
  std::string listing = engine_.bridge().calls_to("bbl_branches_result")[0].arguments[0];
  // Matching both entries as one piece of text also fixes their order and shows that nothing
  // stands between them.
  EXPECT_NE(listing.find(R"({"remote":"origin","branch":"feature"},{"remote":"origin","branch":"main"})"),
            std::string::npos)
      << listing;

  // No id is given, so this adds monitors, one for each listed branch and in the order given: m1
  // follows main and m2 follows feature. "list-1" is the token of the listing requested above.
  engine_.send(command::SaveMonitor{std::nullopt,
                                    repository_.user().string(),
                                    {{"origin", "main"}, {"origin", "feature"}},
                                    std::nullopt,
                                    "list-1",
                                    "form-1"});
  ASSERT_TRUE(engine_.pump_until([&] { return engine_.count("bbl_form_result") == 1; }));
  EXPECT_EQ(engine_.bridge().calls_to("bbl_form_result")[0].arguments[0], R"({"token":"form-1","error":""})");
  // The monitor keeps the key of the repository's root rather than the path as it was sent, so the
  // expected value goes through the same function.
  const std::string root = repository_root_key(repository_.user().string()).value();
  ASSERT_EQ(engine_.state().config.monitors.size(), 2u);
  EXPECT_EQ(monitor("m1").branch, "main");
  EXPECT_EQ(monitor("m2").branch, "feature");
  EXPECT_EQ(monitor("m1").path, root);

  // The first checks only set the baseline.
  ASSERT_TRUE(engine_.settle());
  // Both tips must be set before anything new is pushed; a commit pushed earlier could become part
  // of the baseline and never be alerted.
  ASSERT_TRUE(engine_.pump_until([&] { return monitor("m1").tip && monitor("m2").tip; }));
  ASSERT_TRUE(engine_.settle());
  EXPECT_EQ(monitor("m1").tip, repository_.initial().back());
  EXPECT_EQ(engine_.count("bbl_notify"), 0u);
  EXPECT_EQ(engine_.count("bbl_play_sound"), 0u);
  EXPECT_EQ(engine_.state().config.unread_count, 0u);
  // Kept to compare with the backup file after the next save.
  const Config baseline = read_state_file(engine_.data_directory() / "state.json");

  repository_.commit("first change", kAnn);
  repository_.commit("second change", kAnn);
  std::string newest = repository_.commit("third change\n\nwith a body", kAnn);
  // The three commits go out in one push, so a single check finds them together and must raise one
  // alert, not three.
  repository_.push("main");
  // Clears the recorded calls, so that the alerts collected below belong to this round alone.
  engine_.bridge().reset();
  next_round();

  // One save: the backup holds the baseline, the state file the new tip and count.
  EXPECT_EQ(read_state_file(engine_.data_directory() / "state.previous.json"), baseline);
  Config saved = read_state_file(engine_.data_directory() / "state.json");
  // monitors[0] is m1, the one on main; feature received no commits.
  EXPECT_EQ(saved.monitors[0].tip, newest);
  EXPECT_EQ(saved.unread_count, 3u);
  ASSERT_TRUE(saved.latest_update.has_value());
  EXPECT_EQ(saved.latest_update->author, "Ann");
  EXPECT_EQ(saved.latest_update->branch, "origin/main");

  // Only alert calls are kept, since the bridge records others such as renders. Comparing the
  // whole list then proves one notification followed by one sound, with no extras.
  std::vector<BridgeCall> alerts;
  for (const BridgeCall& call : engine_.bridge().calls()) {
    if (call.function == "bbl_notify" || call.function == "bbl_play_sound") alerts.push_back(call);
  }
  const std::string name = std::filesystem::path(root).filename().string();
  // The text shows the newest commit in full and counts the rest: 3 new commits less the one shown
  // leaves "2 more".
  std::vector<BridgeCall> expected{
      {"bbl_notify",
       {"m1", "3 new commits in " + name + " / origin/main",
        "Ann \u00B7 " + saved.latest_update->date + "\nthird change\n\nwith a body\n\nOpen to view 2 more"}},
      {"bbl_play_sound", {"", "0"}},
  };
  EXPECT_EQ(alerts, expected);
  // Memory and disk must agree once the save has gone through.
  EXPECT_EQ(engine_.state().config, saved);

  // An ignored author's commit moves the baseline and alerts nothing.
  engine_.send(command::SaveMonitor{"m1",
                                    repository_.user().string(),
                                    {{"origin", "main"}, {"origin", "feature"}},
                                    std::vector<Author>{{"Bob", "BOB@example.com "}},
                                    "stale-token",
                                    "form-2"});
  // The reset before the last round dropped the answer to form-1, so a count of one can only mean
  // form-2.
  ASSERT_TRUE(engine_.pump_until([&] { return engine_.count("bbl_form_result") == 1; }));
  EXPECT_EQ(engine_.bridge().calls_to("bbl_form_result")[0].arguments[0], R"({"token":"form-2","error":""})");
  // Lets running work finish before Bob's commit exists, so that next_round() starts the check
  // that finds it.
  ASSERT_TRUE(engine_.settle());
  std::string ignored = repository_.commit("from bob", kBob);
  repository_.push("main");
  engine_.bridge().reset();
  next_round();
  EXPECT_EQ(monitor("m1").tip, ignored);
  EXPECT_EQ(read_state_file(engine_.data_directory() / "state.json").monitors[0].tip, ignored);
  EXPECT_EQ(engine_.state().config.unread_count, 3u);
  // Still Ann's third commit: an ignored commit does not replace the latest update either.
  EXPECT_EQ(engine_.state().config.latest_update, saved.latest_update);
  EXPECT_EQ(engine_.count("bbl_notify"), 0u);
  EXPECT_EQ(engine_.count("bbl_play_sound"), 0u);

  // A save that fails: a non-empty directory stands where the backup must go.
  std::filesystem::path blocker = engine_.data_directory() / "state.previous.json";
  // Earlier saves left a regular file here, and a directory cannot be created while it stands.
  std::filesystem::remove(blocker);
  std::filesystem::create_directories(blocker / "occupied");
  std::string missed = repository_.commit("while the disk was unwell", kAnn);
  repository_.push("main");
  engine_.bridge().reset();
  next_round();
  // The notice is a fixed text followed by more detail, hence the prefix test here and the
  // longer-than-prefix test below.
  EXPECT_TRUE(engine_.state().runtime["m1"].notice.starts_with(kProgressSaveFailed))
      << engine_.state().runtime["m1"].notice;
  EXPECT_GT(engine_.state().runtime["m1"].notice.size(), kProgressSaveFailed.size());
  // The tip must stay at the last saved commit. Had it moved in memory, the next check would see
  // nothing new and the missed commit would never be alerted.
  EXPECT_EQ(monitor("m1").tip, ignored);
  EXPECT_EQ(engine_.state().config.unread_count, 3u);
  EXPECT_EQ(engine_.count("bbl_notify"), 0u);
  EXPECT_EQ(engine_.count("bbl_play_sound"), 0u);

  // Once saving works again the same commit is alerted.
  std::filesystem::remove_all(blocker);
  // Nothing is pushed in between; the commit is found again only because the tip did not move.
  next_round();
  EXPECT_EQ(monitor("m1").tip, missed);
  EXPECT_EQ(engine_.state().config.unread_count, 4u);
  EXPECT_EQ(engine_.state().runtime["m1"].notice, "");
  // The bridge was not reset after the failed round, so one call in total shows that the commit
  // was alerted once across both rounds.
  auto notices = engine_.bridge().calls_to("bbl_notify");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].arguments[1], "New commit in " + name + " / origin/main");
  // A single commit without a body ends the text, with no "Open to view" line after it.
  EXPECT_TRUE(notices[0].arguments[2].ends_with("\nwhile the disk was unwell\n")) << notices[0].arguments[2];
  EXPECT_EQ(engine_.count("bbl_play_sound"), 1u);
}

// A rebase gives several commits one committer time: the tip is still the latest commit, first
// in the history and the one the notification names.
TEST(EngineFlow, CommitsOfOneSecondKeepGitsOrder) {
  WatchedRepository repository;
  HarnessOptions options;
  Monitor monitor;
  monitor.id = "m1";
  monitor.name = "repo";
  monitor.path = repository_root_key(repository.user().string()).value();
  monitor.remote = "origin";
  monitor.branch = "main";
  options.config.monitors = {monitor};
  EngineHarness engine(std::move(options));
  engine.send(event::SystemReady{});
  // The monitor starts without a tip, so this first check sets the baseline, and the steps below
  // count as new.
  ASSERT_TRUE(engine.pump_until([&] { return engine.state().find_monitor("m1")->tip.has_value(); }));
  ASSERT_TRUE(engine.settle());

  std::vector<std::string> steps;
  for (const char* message : {"step 1", "step 2", "step 3"}) {
    // All three share one timestamp, so sorting by time cannot tell them apart; only the order git
    // reports can put step 3 first.
    steps.push_back(commit_at(repository.author(), message, kAnn, 1800000000));
  }
  repository.push();
  engine.bridge().reset();
  engine.advance(minutes(10));
  ASSERT_TRUE(engine.pump_until([&] { return engine.count("bbl_notify") == 1; }));
  ASSERT_TRUE(engine.settle());
  // History is read separately from the check. Waiting for its tip to be step 3 keeps the
  // assertions below from looking at the list read for the baseline.
  ASSERT_TRUE(engine.pump_until([&] { return engine.state().runtime["m1"].history_tip == steps[2]; }));

  EXPECT_TRUE(engine.bridge().calls_to("bbl_notify")[0].arguments[2].find("step 3") != std::string::npos);
  const std::vector<CommitRecord>& history = engine.state().runtime["m1"].history;
  // Guards the indexing below. The list may be longer, as the repository's initial commits can
  // follow the new ones.
  ASSERT_GE(history.size(), 3u);
  EXPECT_EQ(history[0].id, steps[2]);
  EXPECT_EQ(history[1].id, steps[1]);
  EXPECT_EQ(history[2].id, steps[0]);
  const std::string view = engine.last_view();
  // The pattern stops after the id, so the check does not depend on the fields that follow.
  const std::string latest = R"("latest_commit":{"id":")" + steps[2];
  EXPECT_NE(view.find(latest), std::string::npos) << view;
  const size_t repository_history = view.find(R"("repository_history":[{"id":")" + steps[2]);
  EXPECT_NE(repository_history, std::string::npos) << view;
}

}  // namespace
}  // namespace bb::testing
