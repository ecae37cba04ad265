/*
 * Runs discovery against throwaway git scripts, links and app layouts in a temporary folder, and
 * checks which executable is picked or which message comes back. All tests but the last write
 * their files first, describe them in a GitSearch with a short probe limit and pass it to
 * discover_git, which runs the scripts as real child processes. The last test uses the machine's
 * own defaults, and one case of the first expects a working /usr/bin/git, so both need an
 * installed git.
 */
#include "core/git/git_discovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/git/git_messages.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"

namespace bb {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Ignores its arguments, so the options the runner puts before "--version" do not matter to it.
constexpr char kGoodGit[] = "#!/bin/sh\necho 'git version 2.99.0 (test)'\n";

class GitDiscoveryTest : public ::testing::Test {
 protected:
  // The bridge is one instance for the whole process, so calls recorded by an earlier test would
  // otherwise count in this one.
  void SetUp() override { testing::RecordingBridge::instance().reset(); }

  // Writes <folder>/git with the given script and returns the folder.
  std::filesystem::path git_in(const std::string& folder, std::string_view script) {
    std::filesystem::path directory = temp_ / folder;
    std::filesystem::create_directories(directory);
    testing::write_executable(directory / "git", script);
    return directory;
  }

  // Leaves running_executable empty, so only PATH and the fixed candidates are in play. The in-app
  // test sets that field afterwards.
  GitSearch search(std::optional<std::string> path_variable,
                   std::vector<std::filesystem::path> fixed = {}) const {
    GitSearch result;
    result.path_variable = std::move(path_variable);
    result.fixed_candidates = std::move(fixed);
    // Far below the 30 seconds the hanging script sleeps, yet long enough for a small shell script
    // to start and print.
    result.probe_time_limit = 500ms;
    return result;
  }

  // googletest builds a new fixture for each test, so folder names may repeat between tests but
  // must differ within one.
  TempDir temp_;
};

// Builds a PATH value. The colon goes in only once there is text before it, so folders a and b
// give "a:b", and a single folder gets no separator.
std::string join(std::initializer_list<std::filesystem::path> folders) {
  std::string text;
  for (const auto& folder : folders) text += (text.empty() ? "" : ":") + folder.string();
  return text;
}

TEST_F(GitDiscoveryTest, SystemSearchTakesTheFirstCandidateThatPassesItsProbe) {
  const auto missing = temp_ / "missing";
  const auto not_executable = git_in("not-executable", kGoodGit);
  // The script itself would pass, so the missing execute bit is the only ground for rejecting it.
  chmod((not_executable / "git").c_str(), 0644);
  // Contains "git version " but not at the start, so a plain substring search would wrongly accept
  // it.
  const auto wrong_banner = git_in("wrong-banner", "#!/bin/sh\necho 'hub version 1 / git version 2'\n");
  const auto leading_space = git_in("leading-space", "#!/bin/sh\necho ' git version 2.0'\n");
  // The right banner with exit status 1: the output alone must not be enough.
  const auto failing = git_in("failing", "#!/bin/sh\necho 'git version 2.0'\nexit 1\n");
  // With exec the sleep replaces the shell, so the process that has to be killed is the child
  // itself.
  const auto hanging = git_in("hanging", "#!/bin/sh\nexec sleep 30\n");
  const auto folder_named_git = temp_ / "folder";
  // A directory called git exists under the right name but cannot be run.
  std::filesystem::create_directories(folder_named_git / "git");
  const auto good = git_in("good", kGoodGit);
  const auto second = git_in("second", kGoodGit);
  const auto linked = temp_ / "linked";
  std::filesystem::create_directories(linked);
  std::filesystem::create_symlink(second / "git", linked / "git");

  struct Case {
    const char* name;
    GitSearch search;
    Result<std::filesystem::path> expected;
  };
  // In the first row six unusable folders come before two good ones, so the result shows both the
  // skipping and that the earlier good one wins.
  const Case cases[] = {
      {"unusable PATH entries are skipped in order",
       search(join({missing, not_executable, wrong_banner, leading_space, failing, folder_named_git, good,
                    second})),
       good / "git"},
      {"a hanging git is given up after the probe limit", search(join({hanging, second})), second / "git"},
      {"fixed candidates follow PATH", search(join({wrong_banner}), {good / "git", second / "git"}),
       good / "git"},
      {"no PATH at all", search(std::nullopt, {second / "git"}), second / "git"},
      {"a link is run by its canonical path", search(join({linked})), second / "git"},
      {"/usr/bin/git is an ordinary candidate", search(std::nullopt, {"/usr/bin/git"}),
       std::filesystem::path("/usr/bin/git")},
      {"nothing usable", search(join({missing, wrong_banner}), {failing / "git"}), fail(kMsgNoGitFound)},
  };
  for (const Case& c : cases) {
    auto found = discover_git(c.search);
    // Must be an ASSERT: the lines below read the value or the error of both results, which is
    // only valid when they agree on which one they hold.
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
    if (!found) {
      EXPECT_EQ(found.error(), c.expected.error()) << c.name;
      continue;
    }
    EXPECT_EQ(found->executable, *c.expected) << c.name;
    EXPECT_FALSE(found->bundle_contents.has_value()) << c.name;
    // Both pointers are dereferenced just below, so a null one has to end the test here.
    ASSERT_TRUE(found->stop_flag && found->children) << c.name;
    EXPECT_FALSE(found->stop_flag->load()) << c.name;
    // The probes are over by now, so a pid still in the set would be a child that was never
    // unregistered.
    EXPECT_TRUE(found->children->snapshot().empty()) << c.name;
  }
}

TEST_F(GitDiscoveryTest, TheSameGitReachedTwiceIsProbedOnce) {
  const auto probes = temp_ / "probes.log";
  // Fails its probe, so every candidate is walked.
  const auto counting = git_in("counting", "#!/bin/sh\necho probe >> '" + probes.string() + "'\n");
  const auto first_link = temp_ / "first-link";
  const auto second_link = temp_ / "second-link";
  std::filesystem::create_directories(first_link);
  std::filesystem::create_directories(second_link);
  std::filesystem::create_symlink(counting / "git", first_link / "git");
  std::filesystem::create_symlink(counting / "git", second_link / "git");

  // All four candidates, three from PATH and one fixed, lead to the same file. Without removing
  // duplicates by resolved path the log would hold four lines instead of one.
  auto found = discover_git(search(join({first_link, counting, second_link}), {counting / "git"}));
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), kMsgNoGitFound);
  EXPECT_EQ(testing::read_file(probes), "probe\n");
}

TEST_F(GitDiscoveryTest, InAppGitIsUsedWhenPresentAndNeverFallsBackWhenBroken) {
  const auto system_git = git_in("system", kGoodGit);
  // One bit per part of the app layout, so a row can drop a single part: kAll & ~kHttps is 31 - 8
  // = 23.
  enum Part { kGit = 1, kHelpers = 2, kHttp = 4, kHttps = 8, kTemplates = 16, kAll = 31 };
  struct Case {
    const char* name;
    int parts;
    std::string git_script = kGoodGit;
    std::string macos_name = "MacOS";
    std::string contents_name = "Contents";
    std::optional<bool> in_app;  // nothing: the broken in-app message
  };
  const Case cases[] = {
      {"nothing beside the executable", 0, kGoodGit, "MacOS", "Contents", false},
      {"complete layout", kAll, kGoodGit, "MacOS", "Contents", true},
      {"helpers without git", kAll & ~kGit, kGoodGit, "MacOS", "Contents", std::nullopt},
      {"git without helpers folder", kGit | kTemplates, kGoodGit, "MacOS", "Contents", std::nullopt},
      {"helper git missing", kGit | kHttp | kHttps | kTemplates, kGoodGit, "MacOS", "Contents", std::nullopt},
      {"https helper missing", kAll & ~kHttps, kGoodGit, "MacOS", "Contents", std::nullopt},
      {"template folder missing", kAll & ~kTemplates, kGoodGit, "MacOS", "Contents", std::nullopt},
      {"in-app git fails its probe", kAll, "#!/bin/sh\nexit 1\n", "MacOS", "Contents", std::nullopt},
      {"executable outside a MacOS folder", kAll, kGoodGit, "bin", "Contents", false},
      {"folder names are case-sensitive", kAll, kGoodGit, "MacOS", "contents", false},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A numbered folder per row keeps the parts written for one row from completing the layout of
    // the next.
    const auto contents = temp_ / ("app-" + std::to_string(++index)) / c.contents_name;
    const auto macos = contents / c.macos_name;
    const auto helpers = contents / "Helpers";
    std::filesystem::create_directories(macos);
    if (c.parts & kGit) testing::write_executable(macos / "git", c.git_script);
    if (c.parts & kHelpers) std::filesystem::create_directories(helpers);
    if (c.parts & kHelpers) testing::write_file(helpers / "git", "");
    if (c.parts & kHttp) testing::write_file(helpers / "git-remote-http", "");
    if (c.parts & kHttps) testing::write_file(helpers / "git-remote-https", "");
    if (c.parts & kTemplates) std::filesystem::create_directories(contents / "Resources" / "empty-templates");

    // A working git is on PATH in every row, so a silent fallback from a broken in-app git would
    // show up as a success.
    GitSearch in_bundle = search(system_git.string());
    // Only the location of this path matters; the test never creates the file.
    in_bundle.running_executable = macos / "Brookbell Lantern";
    auto found = discover_git(in_bundle);
    // Asks whether in_app holds a value, not whether it is true. Rows with false go on and expect
    // the system git.
    if (!c.in_app) {
      ASSERT_FALSE(found.has_value()) << c.name;
      EXPECT_EQ(found.error(), kMsgInAppGitBroken) << c.name;
      continue;
    }
    ASSERT_TRUE(found.has_value()) << c.name << ": " << found.error();
    if (*c.in_app) {
      EXPECT_EQ(found->executable, macos / "git") << c.name;
      // The runner derives GIT_EXEC_PATH and the template folder from this path, so it must be the
      // Contents folder and not MacOS.
      EXPECT_EQ(found->bundle_contents, std::optional<std::filesystem::path>(contents)) << c.name;
    } else {
      EXPECT_EQ(found->executable, system_git / "git") << c.name;
      EXPECT_FALSE(found->bundle_contents.has_value()) << c.name;
    }
  }
}

TEST_F(GitDiscoveryTest, ProbesTheFirstGitOnPathThroughTheRunner) {
  const auto bin = temp_ / "bin";
  const auto log = temp_ / "calls.log";
  std::filesystem::create_directories(bin);
  testing::write_logging_git(bin / "git", log, {"LC_ALL", "GIT_EXEC_PATH"});

  // /usr/bin comes second, so a git installed there must not be reached once the logging one
  // passes.
  auto found = discover_git(search(join({bin, "/usr/bin"})));
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(found->executable, bin / "git");
  std::vector<testing::LoggedGitCall> calls = testing::read_git_log(log);
  ASSERT_EQ(calls.size(), 1u);
  // There is no "-C" pair, because the probe passes no working directory.
  EXPECT_EQ(calls[0].arguments,
            (std::vector<std::string>{"-c", "core.askpass=/usr/bin/false", "-c", "gc.auto=0", "-c",
                                      "maintenance.auto=false", "-c", "core.quotePath=false", "--version"}));
  // GIT_EXEC_PATH is set only for an in-app git. The runner copies an inherited value through, so
  // this also relies on the test's own environment not having it.
  EXPECT_EQ(calls[0].environment,
            (std::map<std::string, std::optional<std::string>>{{"LC_ALL", "C"}, {"GIT_EXEC_PATH", std::nullopt}}));
  // No working directory, so the front end was not asked about one.
  EXPECT_TRUE(testing::RecordingBridge::instance().calls_to("bbl_repository_access").empty());
}

TEST_F(GitDiscoveryTest, FindsThisMachinesGit) {
  GitSearch defaults = default_git_search();
  // Reads the link through /proc, which ties this test to Linux.
  EXPECT_EQ(defaults.running_executable,
            std::optional<std::filesystem::path>(std::filesystem::read_symlink("/proc/self/exe")));
  EXPECT_EQ(defaults.fixed_candidates,
            (std::vector<std::filesystem::path>{"/usr/local/bin/git", "/usr/bin/git"}));
  EXPECT_EQ(defaults.probe_time_limit, 5s);
  const char* path = std::getenv("PATH");
  // getenv returns null when PATH is unset, and a std::string must not be built from null.
  EXPECT_EQ(defaults.path_variable, path ? std::optional<std::string>(path) : std::nullopt);

  auto found = discover_git();
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_TRUE(probe_git(*found));
}

}  // namespace
}  // namespace bb
