#include "core/git/repository_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/state/message_keys.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace bb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// A working tree as the search sees it: a folder with a ".git" folder, or with a ".git" file as
// linked worktrees and submodules have.
void working_tree(const fs::path& folder, bool git_file = false) {
  fs::create_directories(folder);
  if (git_file) {
    // The target need not exist: the search looks at the entry's name and does not read the file.
    testing::write_file(folder / ".git", "gitdir: /elsewhere\n");
  } else {
    fs::create_directories(folder / ".git" / "refs");
  }
}

void bare_repository(const fs::path& folder) {
  fs::create_directories(folder / "objects");
  fs::create_directories(folder / "refs");
  testing::write_file(folder / "HEAD", "ref: refs/heads/main\n");
  working_tree(folder / "refs" / "not-a-clone");  // never entered, so never found
}

TEST(RepositoryScan, FindsEveryCloneItShouldAndNothingElse) {
  testing::TempDir dir;
  // Results are free of links, so the expected paths must be too, even if the temporary folder is
  // reached through one.
  const fs::path root = fs::canonical(dir.path());
  working_tree(root / "one");
  working_tree(root / "one" / "vendor" / "nested");
  working_tree(root / "with space" / "clone two");
  working_tree(root / "worktree", true);
  // Four levels below the root, just within the default depth; the next one is five down and must
  // be missing from the result.
  working_tree(root / "a" / "b" / "c" / "four-down");
  working_tree(root / "a" / "b" / "c" / "d" / "five-down");
  working_tree(root / "web" / "node_modules" / "package");
  // Has a ".git" of its own, so it would be found if the search ever entered one.
  working_tree(root / "one" / ".git" / "modules" / "sub");
  bare_repository(root / "bare.git");
  // Followed, this link would lead back to the root and round again; the next would list "one"
  // under a second name.
  fs::create_symlink("..", root / "a" / "loop");
  fs::create_symlink(root / "one", root / "link-to-one");

  auto found = find_clones(root, kDefaultScanDepth);
  ASSERT_TRUE(found) << found.error();
  EXPECT_THAT(*found, ElementsAreArray({root / "a" / "b" / "c" / "four-down", root / "one",
                                        root / "one" / "vendor" / "nested", root / "with space" / "clone two",
                                        root / "worktree"}));

  // The folder itself counts, and the depth counts folders below it.
  auto shallow = find_clones(root / "one", 0);
  ASSERT_TRUE(shallow);
  EXPECT_THAT(*shallow, ElementsAreArray({root / "one"}));
  // Counted from "a", five-down is now at level four and comes within reach. It is listed first
  // because "d/" sorts before "four-down".
  auto deeper = find_clones(root / "a", 4);
  ASSERT_TRUE(deeper);
  EXPECT_THAT(*deeper, ElementsAreArray({root / "a" / "b" / "c" / "d" / "five-down", root / "a" / "b" / "c" / "four-down"}));
}

TEST(RepositoryScan, GivenALinkSearchesWhereItLeadsButNamesTheRealPaths) {
  testing::TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  working_tree(root / "real" / "clone");
  fs::create_symlink(root / "real", root / "shortcut");
  auto found = find_clones(root / "shortcut", kDefaultScanDepth);
  ASSERT_TRUE(found);
  EXPECT_THAT(*found, ElementsAreArray({root / "real" / "clone"}));
}

TEST(RepositoryScan, PassesOverUnreadableFoldersButFailsForAnUnreadableStart) {
  testing::TempDir dir;
  const fs::path root = fs::canonical(dir.path());
  working_tree(root / "open" / "clone");
  working_tree(root / "closed" / "clone");
  fs::permissions(root / "closed", fs::perms::none);
  // Root may read folders whatever their mode, so the check has to run without privileges. The
  // outcome tells which step failed: 1 for the passed-over folder, 2 for the unreadable start.
  const int outcome = testing::run_without_privileges([&] {
    auto found = find_clones(root, kDefaultScanDepth);
    if (!found || *found != std::vector<fs::path>{root / "open" / "clone"}) return 1;
    auto refused = find_clones(root / "closed", kDefaultScanDepth);
    if (refused || refused.error() != kFolderUnreadable) return 2;
    return 0;
  });
  // Restored so that the folder can be entered and emptied again.
  fs::permissions(root / "closed", fs::perms::owner_all);
  EXPECT_EQ(outcome, 0);

  // A missing folder already fails to resolve, whereas the plain file below resolves and is then
  // refused for not being a folder.
  auto missing = find_clones(root / "missing", kDefaultScanDepth);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kFolderUnreadable);
  testing::write_file(root / "file", "");
  EXPECT_FALSE(find_clones(root / "file", kDefaultScanDepth));
}

}  // namespace
}  // namespace bb
