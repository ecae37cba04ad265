/*
 * Drives the check of a monitor against real repositories and compares its report with the commits
 * the test itself pushed. The author's repository pushes to a remote, and the user's repository is
 * the one being monitored. A test may check one Monitor several times: the fixture's check()
 * copies the tip and seen set of a successful report into it, so the next check starts from that
 * baseline. Where the git arguments matter, a logging git stands in for the system one and its log
 * is read afterwards.
 */
#include "core/git/change_detection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/git/git_messages.h"
#include "core/git/history_messages.h"
#include "core/git/history_reader.h"
#include "core/state/value_rules.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/watched_repository.h"

namespace bb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::git_in;
using testing::LoggedGitCall;
using testing::WatchedRepository;

// Seen sets come back sorted, while the tests hold ids in commit order. The list is taken by
// value, so the caller's order is kept.
std::vector<std::string> sorted(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The report's order is preserved, so a match with ElementsAre verifies the order of announcement
// as well as the ids.
std::vector<std::string> ids_of(const std::vector<CommitRecord>& commits) {
  std::vector<std::string> ids;
  for (const CommitRecord& commit : commits) ids.push_back(commit.id);
  return ids;
}

class ChangeDetection : public ::testing::Test {
 protected:
  void SetUp() override { testing::RecordingBridge::instance().reset(); }

  Monitor monitor_of(const WatchedRepository& watched, std::string branch = "main") {
    // The tip and the seen set are left unset, which is what makes the first check of this monitor
    // a first check.
    Monitor monitor;
    monitor.id = "m1";
    monitor.path = watched.user().string();
    monitor.remote = "origin";
    monitor.branch = std::move(branch);
    return monitor;
  }

  // Runs one check through the worker entry point and verifies that it left everything the
  // user owns exactly as it was. A successful check becomes the monitor's new baseline.
  Result<CheckReport> check(Monitor& monitor, const GitContext& git = make_git_context(testing::kSystemGit)) {
    const fs::path folder = monitor.path;
    // The state is captured before the run and compared whatever the outcome, so failing checks
    // are held to the same rule as successful ones.
    auto before = testing::user_visible_state(folder);
    std::vector<CheckFinished> sent;
    run_check(CheckJob{[&](CheckFinished message) { sent.push_back(std::move(message)); }, git, monitor, 77});
    EXPECT_EQ(testing::user_visible_state(folder), before);
    // A plain fetch would leave this file behind. A test must therefore not fetch or pull in the
    // user's folder before calling check(), or this fails for the wrong reason.
    EXPECT_FALSE(fs::exists(folder / ".git" / "FETCH_HEAD"));
    EXPECT_EQ(sent.size(), 1u);
    // EXPECT_EQ does not end the function, and ASSERT_EQ cannot be used in one that returns a
    // value. This return keeps the lines below from indexing an empty vector.
    if (sent.size() != 1) return fail("no message");
    EXPECT_EQ(sent[0].monitor_id, monitor.id);
    EXPECT_EQ(sent[0].token, 77u);
    // After a failure the monitor keeps its last good baseline. The values are copied because the
    // result itself is still returned to the test.
    if (sent[0].result) {
      monitor.tip = sent[0].result->tip;
      monitor.seen = sent[0].result->seen;
    }
    return std::move(sent[0].result);
  }

  // The ref ends in the id that monitor_of assigns; a monitor given another id needs its own
  // lookup.
  std::string private_tip(const WatchedRepository& watched) { return testing::rev_parse(watched.user(), "refs/brookbell/m1"); }
};

TEST_F(ChangeDetection, FirstCheckFastForwardAndUnchangedTip) {
  WatchedRepository watched(3);
  Monitor monitor = monitor_of(watched);
  const std::string tracking_before = testing::rev_parse(watched.user(), "refs/remotes/origin/main");

  Result<CheckReport> first = check(monitor);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->first_check);
  EXPECT_FALSE(first->rebaselined);
  EXPECT_EQ(first->note, std::nullopt);
  // A first check takes in the history without announcing it: three commits become seen and none
  // is reported.
  EXPECT_TRUE(first->commits.empty());
  EXPECT_EQ(first->tip, watched.initial()[2]);
  EXPECT_EQ(first->seen.to_strings(), sorted(watched.initial()));
  EXPECT_EQ(private_tip(watched), watched.initial()[2]);

  const SeenCommits baseline = monitor.seen;
  Result<CheckReport> unchanged = check(monitor);
  ASSERT_TRUE(unchanged) << unchanged.error();
  // The whole report is compared, so an unchanged tip must give the old seen set and tip, no
  // commits, no note and both flags false.
  EXPECT_EQ(*unchanged, (CheckReport{baseline, watched.initial()[2], {}, std::nullopt, false, false}));

  const std::string fourth = watched.commit("fourth\n\nwith a body");
  const std::string fifth = watched.commit("fifth", {"Ünïcode Author", "Someone@Example.com"});
  watched.push();
  Result<CheckReport> moved = check(monitor);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(moved->first_check);
  EXPECT_FALSE(moved->rebaselined);
  EXPECT_EQ(moved->tip, fifth);
  // Both commits arrived in one push and are reported by one check, the newer one first.
  ASSERT_THAT(ids_of(moved->commits), ElementsAre(fifth, fourth));
  EXPECT_EQ(moved->commits[0].author_name, "Ünïcode Author");
  EXPECT_EQ(moved->commits[0].author_email, "Someone@Example.com");
  // Git ends the message with a newline, and the report keeps it.
  EXPECT_EQ(moved->commits[1].message, "fourth\n\nwith a body\n");
  // Three initial commits and two new ones make five.
  EXPECT_EQ(moved->seen.size(), 5u);
  EXPECT_TRUE(moved->seen.contains(fourth) && moved->seen.contains(fifth));
  // The user's own view of the remote never moves; only the private ref does.
  EXPECT_EQ(testing::rev_parse(watched.user(), "refs/remotes/origin/main"), tracking_before);
  EXPECT_EQ(private_tip(watched), fifth);
}

TEST_F(ChangeDetection, SeenCommitPushedAgainIsNotAnnouncedTwice) {
  WatchedRepository watched(2);
  Monitor monitor = monitor_of(watched);
  ASSERT_TRUE(check(monitor));
  const std::string returning = watched.commit("comes back later");
  watched.push();
  Result<CheckReport> seen_once = check(monitor);
  ASSERT_TRUE(seen_once) << seen_once.error();
  EXPECT_THAT(ids_of(seen_once->commits), ElementsAre(returning));

  // Rewound: the remote drops the commit again.
  git_in(watched.author(), {"reset", "-q", "--hard", "HEAD~1"});
  // The second argument forces the push, since git refuses one that drops commits from the remote
  // branch.
  watched.push("main", true);
  Result<CheckReport> rewound = check(monitor);
  ASSERT_TRUE(rewound) << rewound.error();
  // The new tip is an ancestor of the accepted one and not the other way round, so going back
  // counts as rewritten although no commit was replaced.
  EXPECT_TRUE(rewound->rebaselined);
  EXPECT_EQ(rewound->note, kNoteRewritten);
  EXPECT_TRUE(rewound->commits.empty());
  EXPECT_EQ(rewound->tip, watched.initial()[1]);
  // The id stays in the set even though the branch has lost the commit. The next step depends on
  // that.
  EXPECT_TRUE(rewound->seen.contains(returning));

  // The same commit returns with a new one on top: a fast-forward that announces only the new one.
  git_in(watched.author(), {"reset", "-q", "--hard", returning});
  const std::string newer = watched.commit("really new");
  watched.push("main", true);
  Result<CheckReport> returned = check(monitor);
  ASSERT_TRUE(returned) << returned.error();
  EXPECT_FALSE(returned->rebaselined);
  EXPECT_EQ(returned->note, std::nullopt);
  // The accepted tip is the second initial commit, so the range holds both `returning` and
  // `newer`. The first is already in the seen set, which leaves one commit to announce.
  EXPECT_THAT(ids_of(returned->commits), ElementsAre(newer));
}

TEST_F(ChangeDetection, ForcePushToUnrelatedHistoryRebaselinesQuietly) {
  WatchedRepository watched(2);
  Monitor monitor = monitor_of(watched);
  ASSERT_TRUE(check(monitor));
  // check() overwrites monitor.seen on success, so the old set has to be copied before the next
  // run.
  const SeenCommits old_seen = monitor.seen;

  // An orphan branch starts without a parent, so its commits share no history with the accepted
  // tip.
  git_in(watched.author(), {"checkout", "-q", "--orphan", "unrelated"});
  const std::string root = watched.commit("new root");
  const std::string top = watched.commit("new top");
  watched.push("main", true);

  Result<CheckReport> report = check(monitor);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->rebaselined);
  EXPECT_FALSE(report->first_check);
  EXPECT_EQ(report->note, kNoteRewritten);
  EXPECT_TRUE(report->commits.empty());
  EXPECT_EQ(report->tip, top);
  std::vector<std::string> expected = old_seen.to_strings();
  // The seen set only grows: the two old ids stay beside the two new ones, four in all.
  expected.insert(expected.end(), {root, top});
  EXPECT_EQ(report->seen.to_strings(), sorted(expected));
}

TEST_F(ChangeDetection, MissingOldTipRebaselinesWithNote) {
  WatchedRepository watched(1);
  // The watched commit only ever reaches the user's repository through the private ref.
  const std::string vanishing = watched.commit("will be collected");
  watched.push();
  Monitor monitor = monitor_of(watched);
  // This check's fetch is what brings the commit into the user's repository, held there by the
  // private ref.
  ASSERT_TRUE(check(monitor));
  ASSERT_EQ(monitor.tip, vanishing);

  git_in(watched.author(), {"reset", "-q", "--hard", "HEAD~1"});
  const std::string replacement = watched.commit("replacement");
  watched.push("main", true);
  // All three steps are needed: gc keeps whatever a ref or a reflog entry still reaches, and
  // without "--prune=now" it would spare recent objects.
  git_in(watched.user(), {"update-ref", "-d", "refs/brookbell/m1"});
  git_in(watched.user(), {"reflog", "expire", "--expire=now", "--all"});
  git_in(watched.user(), {"gc", "-q", "--prune=now"});
  // "cat-file -e" exits with a non-zero code for a missing object. This makes sure that the set-up
  // removed the commit; otherwise the check would see an ordinary rewrite and give another note.
  ASSERT_NE(testing::run_command({testing::kSystemGit, "-C", watched.user().string(), "cat-file", "-e", vanishing})
                .exit_code,
            0);

  Result<CheckReport> report = check(monitor);
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->rebaselined);
  EXPECT_EQ(report->note, kNoteMissingObjects);
  EXPECT_TRUE(report->commits.empty());
  EXPECT_EQ(report->tip, replacement);
  // The old id is still known although its object is gone, because the seen set comes from the
  // monitor and not from the repository.
  EXPECT_TRUE(report->seen.contains(vanishing) && report->seen.contains(replacement));

  // A stored tip that is no commit id at all is treated the same way.
  monitor.tip = "not-a-commit";
  Result<CheckReport> malformed = check(monitor);
  ASSERT_TRUE(malformed) << malformed.error();
  // Here classify_range answers from the form of the id alone, without running merge-base.
  EXPECT_EQ(malformed->note, kNoteMissingObjects);
  EXPECT_TRUE(malformed->rebaselined);
}

TEST_F(ChangeDetection, ShallowCloneCarriesItsNote) {
  WatchedRepository watched(3, /*shallow=*/true);
  Monitor monitor = monitor_of(watched);

  Result<CheckReport> first = check(monitor);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->first_check);
  EXPECT_EQ(first->note, kNoteShallow);
  // Only what the shallow history holds can be listed.
  EXPECT_EQ(first->seen.to_strings(), std::vector<std::string>{watched.initial()[2]});

  Result<CheckReport> unchanged = check(monitor);
  ASSERT_TRUE(unchanged) << unchanged.error();
  // The shallow note is set before the early return for an unchanged tip, so it appears even when
  // nothing moved.
  EXPECT_EQ(unchanged->note, kNoteShallow);
  EXPECT_EQ(unchanged->tip, watched.initial()[2]);

  const std::string next = watched.commit("next");
  watched.push();
  Result<CheckReport> moved = check(monitor);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->note, kNoteShallow);
  // The old tip is present in the shallow clone, so the new commit on top still counts as a
  // fast-forward and is announced.
  EXPECT_FALSE(moved->rebaselined);
  EXPECT_THAT(ids_of(moved->commits), ElementsAre(next));

  git_in(watched.author(), {"checkout", "-q", "--orphan", "unrelated"});
  watched.commit("unrelated root");
  watched.push("main", true);
  Result<CheckReport> rewritten = check(monitor);
  ASSERT_TRUE(rewritten) << rewritten.error();
  // A rewrite replaces the plain shallow note with one that covers both facts.
  EXPECT_EQ(rewritten->note, kNoteRewrittenShallow);
  EXPECT_TRUE(rewritten->rebaselined);
}

TEST_F(ChangeDetection, DeletedRemoteBranchFailsTheFetch) {
  WatchedRepository watched(1);
  watched.push("feature");
  Monitor monitor = monitor_of(watched, "feature");
  // The branch has to be checked once while it exists, so that there is a private ref to look at
  // after the failure.
  ASSERT_TRUE(check(monitor));
  git_in(watched.author(), {"push", "-q", "origin", "--delete", "feature"});

  Result<CheckReport> report = check(monitor);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error(), kMsgRemoteRefGone);
  // The failed fetch neither deletes nor moves the private ref, which still names the last commit
  // fetched.
  EXPECT_EQ(private_tip(watched), watched.initial()[0]);
}

TEST_F(ChangeDetection, HundredsOfNewCommitsAreReadInBatches) {
  WatchedRepository watched(1);
  Monitor monitor = monitor_of(watched);
  ASSERT_TRUE(check(monitor));
  std::vector<std::string> pushed = testing::import_commits(watched.author(), "main", 300);
  watched.push();

  const fs::path log = watched.folder() / "git.log";
  // The logging git comes in only after the first check, so the log holds the calls of the second
  // check alone.
  testing::write_logging_git(watched.folder() / "git", log, {});
  Result<CheckReport> report = check(monitor, make_git_context(watched.folder() / "git"));
  ASSERT_TRUE(report) << report.error();
  // The imported ids run from oldest to newest, while the report lists the newest first.
  std::reverse(pushed.begin(), pushed.end());
  EXPECT_THAT(ids_of(report->commits), ElementsAreArray(pushed));
  EXPECT_EQ(report->commits[0].message, "commit 299\n");
  // The 300 imported commits join the one from the set-up.
  EXPECT_EQ(report->seen.size(), 301u);

  std::vector<size_t> ids_per_show;
  for (const LoggedGitCall& call : testing::read_git_log(log)) {
    // The subcommand is searched for in the whole argument list, because global options may stand
    // in front of it.
    if (std::find(call.arguments.begin(), call.arguments.end(), "show") == call.arguments.end()) continue;
    // Counting the arguments that are commit ids gives the size of each batch.
    ids_per_show.push_back(std::count_if(call.arguments.begin(), call.arguments.end(),
                                         [](const std::string& argument) { return is_commit_id(argument); }));
  }
  // The 300 ids are split into one full batch of 256 and the remaining 44.
  EXPECT_THAT(ids_per_show, ElementsAre(256u, 44u));
}

TEST_F(ChangeDetection, AnUnreadableCommitterTimeReadsAsZeroAndChecksGoOn) {
  // The three values are a number too large for 64 bits, a text and a negative number; each must
  // read as 0.
  for (const char* time : {"99999999999999999999999", "abc", "-5"}) {
    SCOPED_TRACE(time);
    WatchedRepository watched(1);
    Monitor monitor = monitor_of(watched);
    // The baseline has to exist before the odd commit is pushed, or a first check would absorb it
    // without announcing it.
    ASSERT_TRUE(check(monitor));

    // git itself refuses to write such a commit, so it is written object by object.
    const std::string parent = testing::rev_parse(watched.author(), "HEAD");
    const std::string tree = testing::rev_parse(watched.author(), "HEAD^{tree}");
    const fs::path raw = watched.folder() / "raw-commit";
    testing::write_file(raw, "tree " + tree + "\nparent " + parent +
                                 "\nauthor Ann <ann@example.com> 1700000000 +0000\ncommitter Ann <ann@example.com> " +
                                 time + " +0000\n\nodd time\n");
    // "--literally" makes hash-object store the commit without checking its format.
    std::string odd = git_in(watched.author(), {"hash-object", "--literally", "-t", "commit", "-w", raw.string()});
    // Git prints a newline after the id; it has to go before the id is used as an argument or
    // compared.
    odd.pop_back();
    git_in(watched.author(), {"reset", "-q", "--hard", odd});
    watched.push();

    Result<CheckReport> report = check(monitor);
    ASSERT_TRUE(report) << report.error();
    ASSERT_EQ(report->commits.size(), 1u);
    EXPECT_EQ(report->commits[0].id, odd);
    EXPECT_EQ(report->commits[0].time, 0);

    // Commits pushed on top are still announced, and the history reads.
    const std::string next = watched.commit("after");
    watched.push();
    report = check(monitor);
    ASSERT_TRUE(report) << report.error();
    // Only the commit on top is announced, which shows that the odd one entered the baseline like
    // any other.
    EXPECT_THAT(ids_of(report->commits), ElementsAre(next));
    Result<HistoryLists> history = load_history_lists(make_git_context(testing::kSystemGit), monitor.path, next, {});
    ASSERT_TRUE(history) << history.error();
    // The list follows the chain of parents, so the time of 0 does not move `odd` behind its own
    // parent.
    EXPECT_THAT(ids_of(history->recent), ElementsAre(next, odd, parent));
  }
}

TEST_F(ChangeDetection, FetchIsExactlyThePrivateRefspec) {
  WatchedRepository watched(1);
  Monitor monitor = monitor_of(watched);
  const fs::path log = watched.folder() / "git.log";
  testing::write_logging_git(watched.folder() / "git", log, {});
  ASSERT_TRUE(check(monitor, make_git_context(watched.folder() / "git")));

  std::vector<std::vector<std::string>> fetches;
  for (const LoggedGitCall& call : testing::read_git_log(log)) {
    auto at = std::find(call.arguments.begin(), call.arguments.end(), "fetch");
    // Copying from "fetch" onwards leaves out global options in front of it, which are not the
    // subject here.
    if (at != call.arguments.end()) fetches.emplace_back(at, call.arguments.end());
  }
  // The outer matcher demands a single fetch and the inner one its exact arguments in order, so an
  // added, dropped or reordered option fails the test.
  EXPECT_THAT(fetches, ElementsAre(ElementsAre("fetch", "--quiet", "--no-tags", "--no-prune", "--no-prune-tags",
                                               "--no-recurse-submodules", "--no-write-fetch-head",
                                               "--no-auto-maintenance", "--no-write-commit-graph", "--refmap=",
                                               "--", "origin", "+refs/heads/main:refs/brookbell/m1")));
}

TEST_F(ChangeDetection, MonitorsOfOneRepositoryCheckConcurrently) {
  WatchedRepository watched(2);
  watched.push("feature");
  std::vector<Monitor> monitors = {monitor_of(watched, "main"), monitor_of(watched, "feature")};
  // The private ref is derived from the id, so two monitors with the same id would have both
  // fetches writing one ref.
  monitors[1].id = "m2";
  const GitContext git = make_git_context(testing::kSystemGit);
  // The vector has its full size before the threads start, so each writes its own element and
  // nothing is reallocated. The error placed in each slot makes a worker that never stored a
  // result show up as a failure.
  std::vector<Result<CheckReport>> results(monitors.size(), fail("not run"));
  std::vector<std::thread> workers;
  for (size_t i = 0; i < monitors.size(); ++i) {
    // `i` is captured by value because the loop goes on changing it while the thread runs.
    workers.emplace_back([&, i] { results[i] = check_monitor(git, monitors[i]); });
  }
  // All threads are joined before the first ASSERT: an early return with a joinable thread would
  // end the program, and results may only be read once the writers are done.
  for (std::thread& worker : workers) worker.join();
  for (const Result<CheckReport>& result : results) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->tip, watched.initial()[1]);
  }
  // "feature" was pushed from the same commit as "main", so both private refs are expected to name
  // one id.
  EXPECT_EQ(testing::rev_parse(watched.user(), "refs/brookbell/m2"), watched.initial()[1]);
}

// The defaults describe a valid monitor, so a case names only what it breaks and the refusal can
// be put down to that. Designated initializers must follow the order of these fields.
struct RefusedCase {
  const char* name;
  std::string id = "m1";
  std::string remote = "origin";
  std::string branch = "main";
  bool not_a_repository = false;
  std::string message;
};

TEST_F(ChangeDetection, InvalidMonitorsAreRefusedWithoutFetching) {
  // The messages show which stage refuses: four cases fail the value rules, three git's branch
  // naming, two the lookup of the remote and the last one the repository test.
  const std::vector<RefusedCase> cases = {
      {.name = "slash in id", .id = "a/b", .message = kMsgRemoteOrMonitorInvalid},
      {.name = "empty id", .id = "", .message = kMsgRemoteOrMonitorInvalid},
      {.name = "option-like remote", .remote = "-oops", .message = kMsgRemoteOrMonitorInvalid},
      {.name = "option-like branch", .branch = "-b", .message = kMsgRemoteOrMonitorInvalid},
      {.name = "double dot branch", .branch = "a..b", .message = kMsgBranchNameInvalid},
      {.name = "branch with space", .branch = "a b", .message = kMsgBranchNameInvalid},
      {.name = "branch ending in .lock", .branch = "x.lock", .message = kMsgBranchNameInvalid},
      {.name = "unknown remote", .remote = "upstream", .message = kMsgRemoteGone},
      {.name = "remote name prefix", .remote = "orig", .message = kMsgRemoteGone},
      {.name = "plain folder", .not_a_repository = true, .message = kMsgNotARepository},
  };
  WatchedRepository watched(1);
  testing::TempDir plain;
  const fs::path log = watched.folder() / "git.log";
  testing::write_logging_git(watched.folder() / "git", log, {});
  const GitContext logging = make_git_context(watched.folder() / "git");
  for (const RefusedCase& refused : cases) {
    SCOPED_TRACE(refused.name);
    // The log is removed for each case, so that a fetch found below belongs to the case named in
    // the trace.
    fs::remove(log);
    Monitor monitor = monitor_of(watched, refused.branch);
    monitor.id = refused.id;
    monitor.remote = refused.remote;
    if (refused.not_a_repository) monitor.path = plain.path().string();
    Result<CheckReport> report = check(monitor, logging);
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), refused.message);
    // A refusal with the right message is not enough: no logged call may be a fetch, so the remote
    // is not contacted for an invalid monitor.
    for (const LoggedGitCall& call : testing::read_git_log(log)) {
      EXPECT_EQ(std::find(call.arguments.begin(), call.arguments.end(), "fetch"), call.arguments.end());
    }
  }
  // Looking once after the loop covers all cases, since none of them may have created a private
  // ref.
  EXPECT_FALSE(fs::exists(watched.user() / ".git" / "refs" / "brookbell"));
}

}  // namespace
}  // namespace bb
