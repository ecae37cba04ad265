/*
 * Runs the branch listing against real repositories and checks both the message a worker sends and
 * the JSON made from it. The fixture's list() goes through the worker entry point, so each listing
 * is also checked for a single message that carries its token and path. The author's repository
 * pushes to a remote, and the user's repository is the folder being listed, so branches come from
 * the remote while authors come from the user's own HEAD.
 */
#include "core/git/branch_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/git/git_messages.h"
#include "core/git/history_messages.h"
#include "core/state/value_rules.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_repository.h"

namespace bb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using testing::git_in;
using testing::WatchedRepository;

class BranchListing : public ::testing::Test {
 protected:
  // The bridge is one shared instance, and a test below withdraws its repository access. Without
  // the reset that setting would carry over into whichever test runs next.
  void SetUp() override { testing::RecordingBridge::instance().reset(); }

  BranchesLoaded list(const fs::path& folder) {
    std::vector<BranchesLoaded> sent;
    // The sender is called before run_branch_listing returns, so capturing the local vector by
    // reference is enough. If no message came, at(0) throws instead of reading past the end.
    run_branch_listing(BranchJob{[&](BranchesLoaded message) { sent.push_back(std::move(message)); }, git_,
                                 folder.string(), "token-1"});
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).token, "token-1");
    EXPECT_EQ(sent.at(0).path, folder.string());
    return std::move(sent.at(0));
  }

  GitContext git_ = make_git_context(testing::kSystemGit);
};

TEST_F(BranchListing, ListsEveryRemoteSortedWithDistinctAuthors) {
  WatchedRepository watched(0);
  watched.commit("one", {"Ann", "ANN@example.com"});
  watched.commit("two", {"Ann Lee", "ann@example.com"});
  // With no e-mail, the name has to tell authors apart; this commit and the next are expected to
  // count as one author.
  watched.commit("three", {" Bob ", ""});
  watched.commit("four", {"Bob", ""});
  watched.push("main");
  watched.push("zeta");
  // The tag gives the remote a ref outside refs/heads/, which must not turn up among the branches.
  git_in(watched.author(), {"tag", "v1"});
  git_in(watched.author(), {"push", "-q", "origin", "v1"});

  // A second remote with a branch of the same name, and a remote whose name reads as an option.
  testing::make_bare_repository(watched.folder() / "second.git");
  git_in(watched.author(), {"push", "-q", (watched.folder() / "second.git").string(), "HEAD:refs/heads/main"});
  git_in(watched.user(), {"remote", "add", "another", (watched.folder() / "second.git").string()});
  // Nothing exists at this URL, so asking the remote would fail and end the listing; success
  // therefore shows that it was skipped. The key is set through config because "git remote add"
  // would read "-x" as an option.
  git_in(watched.user(), {"config", "remote.-x.url", (watched.folder() / "missing.git").string()});
  // The authors are read from the user's HEAD, so the pushed commits have to be in the clone
  // before the listing.
  git_in(watched.user(), {"pull", "-q", "--ff-only"});

  BranchesLoaded loaded = list(watched.user());
  ASSERT_TRUE(loaded.result) << loaded.result.error();
  EXPECT_THAT(*loaded.result,
              ElementsAre(Branch{"another", "main"}, Branch{"origin", "main"}, Branch{"origin", "zeta"}));
  // One author per key, newest first, each in the spelling of its newest commit.
  EXPECT_THAT(loaded.authors, ElementsAre(Author{"Bob", ""}, Author{"Ann Lee", "ann@example.com"}));

  EXPECT_EQ(branches_result_json(loaded),
            R"({"token":"token-1","path":")" + watched.user().string() + R"(","repository_path":")" +
                watched.user().string() +
                R"(","branches":[{"remote":"another","branch":"main"},{"remote":"origin","branch":"main"},)"
                R"({"remote":"origin","branch":"zeta"}],"authors":[{"name":"Bob","email":""},)"
                R"({"name":"Ann Lee","email":"ann@example.com"}],"error":""})");
}

TEST_F(BranchListing, OffersOnlyNamesThatAMonitorCanHold) {
  WatchedRepository watched(0);
  const std::string tip = watched.commit("one");
  watched.push("main");
  // "caf\xe9" ends in a lone byte that is not UTF-8, while "caf\xc3\xa9" is well formed and kept.
  // Three names start with a dash and are dropped; "a-b" shows that a dash further in does no
  // harm.
  for (const char* name : {"caf\xe9", "-x", "-", "--upload-pack=touch", "caf\xc3\xa9", "a-b"}) {
    // The refs are written directly in the remote, since "git branch" refuses a name that starts
    // with a dash.
    git_in(watched.remote(), {"update-ref", std::string("refs/heads/") + name, tip});
  }
  // A remote whose name is not UTF-8 offers nothing, not even under a changed spelling.
  git_in(watched.user(), {"config", "remote.caf\xe9.url", watched.remote().string()});

  BranchesLoaded loaded = list(watched.user());
  ASSERT_TRUE(loaded.result) << loaded.result.error();
  EXPECT_THAT(*loaded.result, ElementsAre(Branch{"origin", "a-b"}, Branch{"origin", "caf\xc3\xa9"},
                                          Branch{"origin", "main"}));
}

TEST_F(BranchListing, SubfolderAndRepositoryWithoutCommits) {
  WatchedRepository watched(0);
  watched.commit("pushed");
  watched.push("main");
  // The user's clone was made while the remote was empty: no commits, no HEAD to log.
  fs::create_directories(watched.user() / "sub" / "dir");
  const fs::path subfolder = watched.user() / "sub" / "dir";

  BranchesLoaded loaded = list(subfolder);
  ASSERT_TRUE(loaded.result) << loaded.result.error();
  EXPECT_THAT(*loaded.result, ElementsAre(Branch{"origin", "main"}));
  // Reading authors fails without a commit at HEAD, and load_branches drops that error, so the
  // listing still succeeds.
  EXPECT_TRUE(loaded.authors.empty());
  // `path` repeats the subfolder as requested, while `repository_path` climbs to the root of the
  // clone.
  EXPECT_EQ(branches_result_json(loaded),
            R"({"token":"token-1","path":")" + subfolder.string() + R"(","repository_path":")" +
                watched.user().string() + R"(","branches":[{"remote":"origin","branch":"main"}],"authors":[],"error":""})");
}

TEST_F(BranchListing, FailuresEndTheListing) {
  testing::TempDir dir;
  const fs::path plain = dir / "plain";
  fs::create_directories(plain);
  const fs::path lonely = dir / "lonely";
  // This repository has a commit but no remote, so it gets past validation and fails at the empty
  // remote list.
  testing::make_repository(lonely);
  testing::commit_at(lonely, "local only");
  const fs::path empty_remote = dir / "empty-remote";
  testing::make_repository(empty_remote);
  testing::make_bare_repository(dir / "empty.git");
  // The bare repository answers ls-remote with no refs, so the failure comes only from the final
  // check for an empty list.
  git_in(empty_remote, {"remote", "add", "origin", (dir / "empty.git").string()});
  const fs::path broken_remote = dir / "broken-remote";
  testing::make_repository(broken_remote);
  // Adding a remote does not contact it, so the missing folder is noticed only when ls-remote
  // runs.
  git_in(broken_remote, {"remote", "add", "origin", (dir / "nowhere.git").string()});

  struct Case {
    fs::path folder;
    std::string error;
  };
  const Case cases[] = {
      {plain, kMsgNotARepository},
      {dir / "does-not-exist", kMsgNotARepository},
      {lonely, kMsgNoRemotes},
      {empty_remote, kMsgNoRemoteBranches},
      {broken_remote, kMsgGitRemoteUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    BranchesLoaded loaded = list(c.folder);
    ASSERT_FALSE(loaded.result);
    EXPECT_EQ(loaded.result.error(), c.error);
    EXPECT_TRUE(loaded.authors.empty());
  }

  // The answer for a folder that is no repository names the folder itself.
  const std::string json = branches_result_json("t", (dir / "does-not-exist").string(), fail(kMsgNotARepository), {});
  EXPECT_EQ(json, R"({"token":"t","path":")" + (dir / "does-not-exist").string() + R"(","repository_path":")" +
                      (dir / "does-not-exist").string() + R"(","branches":[],"authors":[],"error":")" +
                      kMsgNotARepository + R"("})");
}

TEST_F(BranchListing, RefusedFolderIsNotARepository) {
  WatchedRepository watched(1);
  // The repository itself is valid and has a commit, so the refusal can only come from the bridge.
  // It yields the same message as a plain folder.
  testing::RecordingBridge::instance().set_repository_access(0);
  BranchesLoaded loaded = list(watched.user());
  ASSERT_FALSE(loaded.result);
  EXPECT_EQ(loaded.result.error(), kMsgNotARepository);
}

}  // namespace
}  // namespace bb
