/*
 * Runs read_commits and read_log with the system git against a real repository that SetUp creates
 * anew for each test. Where commits are read back, their authors and times are fixed, so that
 * whole records, dates and order can be compared exactly.
 */
#include "core/git/commit_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/git/git_messages.h"
#include "core/git/history_messages.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_repository.h"

namespace bb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class CommitReader : public ::testing::Test {
 protected:
  void SetUp() override {
    // The bridge is one shared instance, so it is reset to keep an earlier test's state out of
    // this one.
    testing::RecordingBridge::instance().reset();
    testing::make_repository(repository_);
  }

  std::string path() const { return repository_.string(); }

  // The order of these members matters: repository_ is built from dir_, which therefore has to be
  // constructed first.
  testing::TempDir dir_;
  fs::path repository_ = dir_ / "repository";
  GitContext git_ = make_git_context(testing::kSystemGit);
};

TEST_F(CommitReader, ReadsDetailsInTheOrderAsked) {
  const std::string first = testing::commit_at(repository_, "subject\nsecond line\n", {"Ann", "ann@example.com"},
                                               1714527000);
  // The amend below replaces this commit, so its id is not used again and the new one is read from
  // HEAD.
  const std::string second = testing::commit_at(repository_, "plain", {"Bøb", "bob@example.com"}, 1714527060);
  // Line feeds inside and at the end of a message survive as they are.
  testing::git_in(repository_, {"commit", "-q", "--amend", "--cleanup=verbatim", "-m", "two\n\nlines\n\n"});
  const std::string amended = testing::rev_parse(repository_, "HEAD");

  // The date is printed in local time, so the zone is pinned: 1714527000 is 01:30 UTC on
  // 2024-05-01 and reads as 09:30 +0800.
  testing::ScopedEnvironmentVariable zone("TZ", "Asia/Shanghai");
  Result<std::vector<CommitRecord>> records = read_commits(git_, path(), {amended, first});
  ASSERT_TRUE(records) << records.error();
  ASSERT_EQ(records->size(), 2u);
  EXPECT_EQ((*records)[0].id, amended);
  EXPECT_EQ((*records)[0].author_name, "Bøb");
  EXPECT_EQ((*records)[0].message, "two\n\nlines\n\n");
  EXPECT_EQ((*records)[1], (CommitRecord{first, "Ann", "ann@example.com", "2024-05-01 09:30:00 +0800",
                                         "subject\nsecond line\n", 1714527000}));
  (void)second;
}

TEST_F(CommitReader, RefusesBadInputAndReportsMissingObjects) {
  testing::commit_at(repository_, "only");
  EXPECT_EQ(read_commits(git_, path(), {}), std::vector<CommitRecord>{});
  // HEAD names an existing commit but is no full id, so it is refused before git runs. Forty ones
  // have the form of an id and fail only once git looks for the object.
  EXPECT_EQ(read_commits(git_, path(), {"HEAD"}).error(), kMsgRequestedIdInvalid);
  EXPECT_EQ(read_commits(git_, path(), {std::string(40, '1')}).error(), kMsgGitHistoryIncomplete);
  EXPECT_EQ(read_log(git_, path(), std::string(40, '1')).error(), kMsgGitHistoryIncomplete);
}

TEST_F(CommitReader, LogListsWholeHistoryNewestFirst) {
  // The child b carries an older time than its parent a. The log still lists b before a, because
  // the walk from c reaches a only through b.
  const std::string a = testing::commit_at(repository_, "a", {"Ann", "ann@example.com"}, 100);
  const std::string b = testing::commit_at(repository_, "b", {"Bob", ""}, 50);
  const std::string c = testing::commit_at(repository_, "c", {"Cy", "cy@example.com"}, 300);
  Result<std::vector<CommitRecord>> log = read_log(git_, path(), "HEAD");
  ASSERT_TRUE(log) << log.error();
  EXPECT_THAT(*log, ElementsAre(CommitRecord{c, "Cy", "cy@example.com", "", "", 300},
                                CommitRecord{b, "Bob", "", "", "", 50},
                                CommitRecord{a, "Ann", "ann@example.com", "", "", 100}));
}

TEST_F(CommitReader, EmptyRepositoryHasNoLog) {
  // HEAD names a branch without commits here, so git fails and the caller gets an error, not an
  // empty list.
  EXPECT_FALSE(read_log(git_, path(), "HEAD"));
}

}  // namespace
}  // namespace bb
