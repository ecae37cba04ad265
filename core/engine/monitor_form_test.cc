// The monitor form against real repositories: the checks of a save in their order, and how a save
// rebuilds the repository's monitors, schedule and runtime records.
#include <filesystem>

#include <gtest/gtest.h>

#include "core/engine/engine_harness_test.h"
#include "core/engine/monitor_form.h"
#include "core/state/value_rules.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

const Branch kMain{"origin", "main"};
const Branch kFeature{"origin", "feature"};
const Branch kTopic{"origin", "topic"};

// Sends one form command and returns the answer the front end got.
std::string answer(EngineHarness& engine, command::SaveMonitor save) {
  // Counted before sending, so the wait ends on this command's answer and not on an earlier one.
  size_t before = engine.count("bbl_form_result");
  engine.send(std::move(save));
  EXPECT_TRUE(engine.pump_until([&] { return engine.count("bbl_form_result") > before; }));
  return engine.bridge().calls_to("bbl_form_result").back().arguments.at(0);
}

// The engine stores the branches before it delivers the result, so once this returns a save can
// rely on the listing. A failed ASSERT here leaves only this helper, not the calling test.
void list(EngineHarness& engine, const std::filesystem::path& folder, const std::string& token) {
  size_t before = engine.count("bbl_branches_result");
  engine.send(command::ListBranches{folder.string(), token});
  ASSERT_TRUE(engine.pump_until([&] { return engine.count("bbl_branches_result") > before; }));
}

command::SaveMonitor form(const std::filesystem::path& folder, std::vector<Branch> branches,
                          std::string branch_token, std::optional<std::string> id = std::nullopt) {
  // The nullopt is the ignored author list, so a save built here leaves the stored authors alone
  // unless the test sets one. "form" is the token that comes back in the answer.
  return command::SaveMonitor{std::move(id), folder.string(), std::move(branches), std::nullopt,
                              std::move(branch_token), "form"};
}

Monitor monitor_of(const std::string& id, const std::string& path, const Branch& branch) {
  Monitor monitor;
  monitor.id = id;
  // Stored as given, without resolving it, so a test can plant a link's spelling.
  monitor.path = path;
  monitor.name = repository_display_name(path);
  monitor.remote = branch.remote;
  monitor.branch = branch.branch;
  return monitor;
}

std::vector<std::string> ids(const Config& config) {
  std::vector<std::string> out;
  // Pairs such as m3=main, in configuration order, let one comparison cover ids, branches and
  // order.
  for (const Monitor& monitor : config.monitors) out.push_back(monitor.id + "=" + monitor.branch);
  return out;
}

class MonitorFormTest : public ::testing::Test {
 protected:
  MonitorFormTest() {
    repository_.push("feature");
    repository_.push("topic");
    // This repository has no remotes, so its listing offers no branches.
    make_repository(other_.path() / "b");
    std::filesystem::create_directories(repository_.user() / "sub");
    write_file(other_.path() / "plain-file", "x");
    // Keys come from the same function the engine uses, since the temporary folder's own path may
    // be spelled differently.
    root_ = repository_root_key(repository_.user().string()).value();
    other_root_ = repository_root_key((other_.path() / "b").string()).value();
  }

  WatchedRepository repository_;
  TempDir other_;
  std::string root_;
  std::string other_root_;
};

TEST_F(MonitorFormTest, RejectsInTheOrderOfItsChecksAndChangesNothing) {
  HarnessOptions options;
  options.config.next_id = 7;
  EngineHarness engine(std::move(options));
  list(engine, repository_.user(), "t1");
  ASSERT_EQ(answer(engine, form(repository_.user(), {kMain}, "t1")), form_result_json("form", ""));
  // The second listing makes t1 stale while main is already monitored, which the cases below
  // depend on.
  list(engine, repository_.user(), "t2");

  struct Case {
    const char* name;
    command::SaveMonitor save;
    std::string_view error;
  };
  const std::filesystem::path user = repository_.user();
  // Each case breaks one rule or shows which of two wins. With {main, feature} under t1, main
  // passes without a listing because it is monitored, and feature then fails on the stale token. A
  // missing folder fails while its root is resolved, before its branches are looked at.
  const Case cases[] = {
      {"an unknown id goes before everything about branches", form(user, {}, "t2", "m99"), kMonitorRemoved},
      {"a folder that does not exist", form(user / "missing", {kFeature}, "t2"), kRepositoryFolderUnreadable},
      {"a file instead of a folder", form(other_.path() / "plain-file", {kFeature}, "t2"), kChooseRepositoryFolder},
      {"no branch at all", form(user, {}, "t2"), kChooseLoadedBranch},
      {"the same new branch twice", form(user, {kFeature, kFeature}, "t2"), kInvalidMonitorConfig},
      {"a monitored branch twice", form(user, {kMain, kMain}, "t2"), kInvalidMonitorConfig},
      {"a listing that was replaced", form(user, {kMain, kFeature}, "t1"), kReloadBranchesFirst},
      {"the listing of another folder", form(other_.path() / "b", {kFeature}, "t2"), kReloadBranchesFirst},
      {"a branch the listing did not offer", form(user, {kMain, {"origin", "nope"}}, "t2"), kChooseLoadedBranch},
      {"an unlisted branch before a duplicate", form(user, {{"origin", "nope"}, kFeature, kFeature}, "t2"),
       kChooseLoadedBranch},
  };
  const Config before = engine.state().config;
  const size_t renders = engine.count("bbl_render");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer(engine, c.save), form_result_json("form", std::string(c.error)));
    EXPECT_EQ(engine.state().config, before);
    // A successful save renders the view, so an unchanged count shows that a refused one never got
    // that far.
    EXPECT_EQ(engine.count("bbl_render"), renders);
  }
  EXPECT_EQ(engine.state().schedule.size(), 1u);
}

TEST(MonitorFormWithoutGit, AnswersThatGitIsMissing) {
  TempDir folder;
  make_repository(folder.path());
  HarnessOptions options;
  options.with_git = false;
  EngineHarness engine(std::move(options));
  engine.send(command::ListBranches{folder.path().string(), "t"});
  // Without Git the answer is given while the command is handled, with no worker to wait for.
  engine.drain();
  auto listing = engine.bridge().calls_to("bbl_branches_result");
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0].arguments[0], R"({"token":"t","path":")" + folder.path().string() + R"(","repository_path":")" +
                                         folder.path().string() +
                                         R"(","branches":[],"authors":[],"error":"找不到可用的 Git，请安装 Git 后重新打开应用。"})");
  // Git is tested before the folder and the branches, so the missing listing does not matter.
  EXPECT_EQ(answer(engine, form(folder.path(), {kMain}, "t")),
            form_result_json("form", std::string(kGitMissingInstall)));
}

TEST_F(MonitorFormTest, CreatesNewMonitorsFromTheListingInBranchOrder) {
  HarnessOptions options;
  options.config.next_id = 7;
  EngineHarness engine(std::move(options));
  // Scheduling passes do nothing until the system is ready, so without this no check would be in
  // flight at the end.
  engine.send(event::SystemReady{});
  engine.drain();
  list(engine, repository_.user() / "sub", "t");
  // Clears the recorded calls, so the notification count below covers the save alone.
  engine.bridge().reset();
  // A subfolder of the working tree stands for the repository's root.
  ASSERT_EQ(answer(engine, form(repository_.user() / "sub", {kFeature, kMain}, "t")), form_result_json("form", ""));

  const Config& config = engine.state().config;
  // Ids follow the order of the ticks: feature takes m7, main takes m8, and next_id moves from 7
  // to 9.
  EXPECT_EQ(ids(config), (std::vector<std::string>{"m7=feature", "m8=main"}));
  EXPECT_EQ(config.next_id, 9u);
  for (const Monitor& monitor : config.monitors) {
    EXPECT_EQ(monitor.path, root_);
    EXPECT_EQ(monitor.name, std::filesystem::path(root_).filename().string());
    const ScheduleEntry& entry = engine.state().schedule.at(monitor.id);
    EXPECT_EQ(entry.token, 1u);
    EXPECT_EQ(entry.next_due, engine.now());
  }
  // One request per save, not one per monitor.
  EXPECT_EQ(engine.count("bbl_request_notifications"), 1u);
  // The checks start right after: both monitors are due at once.
  EXPECT_TRUE(engine.state().schedule.at("m7").in_flight);
  EXPECT_TRUE(engine.state().schedule.at("m8").in_flight);
  EXPECT_TRUE(engine.settle());
}

TEST_F(MonitorFormTest, EditingRebuildsTheRepositorysMonitors) {
  HarnessOptions options;
  // m5 watches the same remote and branch names as m3 in another repository, so it shows that a
  // save compares folders too.
  options.config.monitors = {monitor_of("m3", root_, kMain), monitor_of("m4", root_, kFeature),
                             monitor_of("m5", other_root_, kMain)};
  options.config.next_id = 6;
  options.config.pinned_repositories = {root_, other_root_};
  options.config.latest_update = LatestUpdate{"m4", "user", "origin/feature", "Ann", "", "2024-01-01"};
  EngineHarness engine(std::move(options));
  engine.state().runtime["m3"].notice = "old notice";
  engine.state().runtime["m4"].notice = "old notice";

  // All branches already monitored: no listing needed; unticking drops m4 with its records.
  std::vector<Author> authors{{"  Ann ", ""}, {"Ann", ""}};
  // The token matches no listing, which is allowed because main is already monitored.
  command::SaveMonitor keep_one = form(repository_.user(), {kMain}, "no-listing", "m3");
  keep_one.ignored_authors = authors;
  ASSERT_EQ(answer(engine, keep_one), form_result_json("form", ""));
  EXPECT_EQ(ids(engine.state().config), (std::vector<std::string>{"m3=main", "m5=main"}));
  EXPECT_FALSE(engine.state().schedule.contains("m4"));
  EXPECT_FALSE(engine.state().runtime.contains("m4"));
  EXPECT_EQ(engine.state().runtime["m3"].notice, "");
  // Trimming makes both entries the same author, who is stored once.
  EXPECT_EQ(engine.state().config.ignored_authors.at(root_), (std::vector<Author>{{"Ann", ""}}));
  EXPECT_FALSE(engine.state().config.latest_update.has_value());

  // Changing m3's branch makes a new monitor that reuses the id, with fresh runtime records.
  list(engine, repository_.user(), "t");
  // A kept monitor only has its notice cleared by the save, so the planted history error shows
  // whether the whole record was replaced.
  engine.state().runtime["m3"].history_error = "old error";
  ASSERT_EQ(answer(engine, form(repository_.user(), {kTopic}, "t", "m3")), form_result_json("form", ""));
  // m3 is removed and added again, so it now stands last. Reusing its id leaves next_id at 6.
  EXPECT_EQ(ids(engine.state().config), (std::vector<std::string>{"m5=main", "m3=topic"}));
  EXPECT_EQ(engine.state().runtime["m3"].history_error, "");
  EXPECT_EQ(engine.state().config.next_id, 6u);

  // Moving m3 to the other repository: it leaves the first one, and the first new monitor there
  // takes its id; the first repository stays pinned only because the form named it.
  list(engine, other_.path() / "b", "t-b");
  // m5 already monitors main here, so main passes; feature is not in this repository's empty
  // listing.
  ASSERT_EQ(answer(engine, form(other_.path() / "b", {kMain, kFeature}, "t-b", "m3")),
            form_result_json("form", std::string(kChooseLoadedBranch)));
  // m5 covers main, so nothing is added, and m3 goes because it is the edited monitor of another
  // repository.
  ASSERT_EQ(answer(engine, form(other_.path() / "b", {kMain}, "t-b", "m3")), form_result_json("form", ""));
  EXPECT_EQ(ids(engine.state().config), (std::vector<std::string>{"m5=main"}));
  // With its last monitor gone, the first repository loses both its pin and its ignored authors.
  EXPECT_EQ(engine.state().config.pinned_repositories, (std::vector<std::string>{other_root_}));
  EXPECT_FALSE(engine.state().config.ignored_authors.contains(root_));
  EXPECT_TRUE(engine.settle());
}

TEST_F(MonitorFormTest, MonitorsStoredUnderALinkToTheRepositoryAreItsOwn) {
  // m1 was saved when the clone lived at the link's place; the clone has moved since, and the
  // link leads to it.
  const std::filesystem::path link = other_.path() / "old-place";
  std::filesystem::create_directory_symlink(repository_.user(), link);
  HarnessOptions options;
  // The stored path is the link's, so it matches the repository only after being resolved.
  options.config.monitors = {monitor_of("m1", link.string(), kMain)};
  options.config.next_id = 2;
  EngineHarness engine(std::move(options));

  // Saving the repository with main still ticked keeps m1 instead of adding it a second time.
  list(engine, repository_.user(), "t");
  ASSERT_EQ(answer(engine, form(repository_.user(), {kMain, kFeature}, "t")), form_result_json("form", ""));
  EXPECT_EQ(ids(engine.state().config), (std::vector<std::string>{"m1=main", "m2=feature"}));
  // A kept monitor is not rewritten to the resolved path.
  EXPECT_EQ(engine.state().config.monitors[0].path, link.string());
  // Unticked, it goes like any other of the repository's monitors.
  ASSERT_EQ(answer(engine, form(repository_.user(), {kFeature}, "t", "m2")), form_result_json("form", ""));
  EXPECT_EQ(ids(engine.state().config), (std::vector<std::string>{"m2=feature"}));
  EXPECT_FALSE(engine.state().runtime.contains("m1"));
  EXPECT_TRUE(engine.settle());
}

TEST_F(MonitorFormTest, AFailedListingOffersNothing) {
  EngineHarness engine;
  list(engine, other_.path() / "b", "t");  // a repository without remotes
  auto listing = engine.bridge().calls_to("bbl_branches_result");
  EXPECT_EQ(listing.back().arguments[0].find(R"("branches":[])") != std::string::npos, true);
  // The listing keeps its token and path but holds no branches, so the save fails on the choice of
  // branch and not with a request to reload.
  EXPECT_EQ(answer(engine, form(other_.path() / "b", {kMain}, "t")),
            form_result_json("form", std::string(kChooseLoadedBranch)));
}

}  // namespace
}  // namespace bb::testing
