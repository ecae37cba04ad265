/*
 * Checks the choice of branch in three stages: parsing fixed output, choosing from hand-made
 * tracking data, and reading a real repository with the system's git. The first two start no git
 * process, so a failure there points at the parsing or the choice itself. The last one changes the
 * same clone step by step, so its checks depend on their order.
 */
#include "core/git/watched_branch.h"

#include <gtest/gtest.h>

#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/watched_repository.h"

namespace bb {
namespace {

using testing::git_in;

TEST(WatchedBranch, ParsesTheCheckedOutUpstreamAndTheRemoteDefaults) {
  using namespace std::string_literals;
  // The s suffix makes std::string literals that keep their NUL bytes; a plain literal would be
  // cut at the first one. The rows without "*" must not set the upstream, and the HEAD of "broken"
  // is dropped because its target lies under another remote.
  const std::string output =
      " \0refs/heads/main\0origin\0refs/heads/main\0\n"s
      "*\0refs/heads/topic/x\0up/stream\0refs/heads/feature/x\0\n"s
      " \0refs/heads/local\0.\0refs/heads/main\0\n"s
      " \0refs/remotes/origin/HEAD\0\0\0refs/remotes/origin/trunk\n"s
      " \0refs/remotes/up/stream/HEAD\0\0\0refs/remotes/up/stream/dev\n"s
      " \0refs/remotes/broken/HEAD\0\0\0refs/remotes/other/main\n"s;
  CloneTracking tracking = parse_clone_tracking(output);
  EXPECT_EQ(tracking.upstream, (Branch{"up/stream", "feature/x"}));
  EXPECT_EQ(tracking.remote_defaults, (std::map<std::string, std::string>{{"origin", "trunk"}, {"up/stream", "dev"}}));

  // A checked-out branch that tracks a local branch has no remote upstream.
  EXPECT_FALSE(parse_clone_tracking("*\0refs/heads/a\0.\0refs/heads/main\0\n"s).upstream);
}

TEST(WatchedBranch, ChoosesTheUpstreamThenARemoteDefault) {
  const Branch origin_main{"origin", "main"}, origin_dev{"origin", "dev"}, fork_main{"fork", "main"},
      fork_dev{"fork", "dev"};
  struct Case {
    const char* name;
    CloneTracking tracking;
    std::vector<Branch> listed;
    std::optional<Branch> expected;
  };
  // In the second case fork/gone is not listed, but fork is among the listed remotes, so its
  // default dev wins over origin/main. In the last one the recorded default old is not listed, and
  // no other branch is tried in its place.
  const std::vector<Case> cases = {
      {"the tracked branch", {origin_dev, {{"origin", "main"}}}, {origin_dev, origin_main}, origin_dev},
      {"tracked branch gone: its remote's default", {Branch{"fork", "gone"}, {{"fork", "dev"}, {"origin", "main"}}},
       {fork_dev, origin_main}, fork_dev},
      {"nothing tracked, one remote", {std::nullopt, {{"fork", "main"}}}, {fork_dev, fork_main}, fork_main},
      {"nothing tracked, origin among several", {std::nullopt, {{"fork", "dev"}, {"origin", "main"}}},
       {fork_dev, origin_main}, origin_main},
      {"nothing tracked, several remotes, no origin", {std::nullopt, {{"fork", "main"}, {"b", "main"}}},
       {fork_main, Branch{"b", "main"}}, std::nullopt},
      {"default unknown", {std::nullopt, {}}, {origin_main}, std::nullopt},
      {"default not on the remote any more", {std::nullopt, {{"origin", "old"}}}, {origin_main}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(branch_to_watch(c.tracking, c.listed), c.expected) << c.name;
  }

  // Before the remote was asked: what the clone itself knows.
  EXPECT_EQ(likely_branch_to_watch({origin_dev, {{"origin", "main"}}}), origin_dev);
  EXPECT_EQ(likely_branch_to_watch({std::nullopt, {{"fork", "dev"}, {"origin", "main"}}}), origin_main);
  EXPECT_EQ(likely_branch_to_watch({std::nullopt, {{"fork", "dev"}}}), fork_dev);
  // There are two remotes and neither is origin, so there is no ground for a choice.
  EXPECT_EQ(likely_branch_to_watch({std::nullopt, {{"fork", "dev"}, {"b", "main"}}}), std::nullopt);
  EXPECT_EQ(likely_branch_to_watch({}), std::nullopt);
}

TEST(WatchedBranch, ReadsARealClone) {
  testing::RecordingBridge::instance().reset();
  testing::WatchedRepository repository;
  repository.push("dev");
  const GitContext git = make_git_context(testing::kSystemGit);
  const std::string clone = repository.user().string();
  git_in(repository.user(), {"fetch", "-q"});

  auto fresh = read_clone_tracking(git, clone);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ(fresh->upstream, (Branch{"origin", "main"}));
  EXPECT_EQ(fresh->remote_defaults.at("origin"), "main");

  // With a detached HEAD no branch line carries "*", so no upstream is found.
  git_in(repository.user(), {"checkout", "-q", "--detach"});
  auto detached = read_clone_tracking(git, clone);
  ASSERT_TRUE(detached);
  EXPECT_FALSE(detached->upstream);

  git_in(repository.user(), {"checkout", "-q", "dev"});
  // Deletes refs/remotes/origin/HEAD, the source of the default, while the tracking of dev stays.
  git_in(repository.user(), {"remote", "set-head", "origin", "-d"});
  auto tracking_dev = read_clone_tracking(git, clone);
  ASSERT_TRUE(tracking_dev);
  EXPECT_EQ(tracking_dev->upstream, (Branch{"origin", "dev"}));
  EXPECT_TRUE(tracking_dev->remote_defaults.empty());

  // git fails in a missing folder, and that comes back as an error, not as empty tracking data.
  EXPECT_FALSE(read_clone_tracking(git, repository.folder().string() + "/no-such-folder"));
}

}  // namespace
}  // namespace bb
