#include "core/git/history_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/git/history_messages.h"
#include "tests/support/git_fixture.h"
#include "tests/support/recording_bridge.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watched_repository.h"

namespace bb {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::CommitAuthor;
using testing::commit_at;

std::vector<std::string> ids_of(const std::vector<CommitRecord>& commits) {
  std::vector<std::string> ids;
  for (const CommitRecord& commit : commits) ids.push_back(commit.id);
  return ids;
}

class HistoryReader : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RecordingBridge::instance().reset();
    testing::make_repository(repository_);
    testing::git_in(repository_, {"remote", "add", "origin", "git@GitHub.com:owner/repo.git"});
  }

  HistoryLoaded load(std::string tip, std::vector<Author> ignored = {}, bool links_only = false) {
    std::vector<HistoryLoaded> sent;
    run_history(HistoryJob{[&](HistoryLoaded message) { sent.push_back(std::move(message)); }, git_,
                           repository_.string(), "origin", std::move(tip), std::move(ignored), "m1", 5, 9,
                           links_only});
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).monitor_id, "m1");
    EXPECT_EQ(sent.at(0).token, 5u);
    EXPECT_EQ(sent.at(0).request_id, 9u);
    return std::move(sent.at(0));
  }

  testing::TempDir dir_;
  fs::path repository_ = dir_ / "repository";
  GitContext git_ = make_git_context(testing::kSystemGit);
};

TEST_F(HistoryReader, ListsRecentFilteredHistoryAndAllAuthors) {
  const CommitAuthor early{"Early Bird", "early@example.com"};
  const CommitAuthor bot{"Bot", "BOT@example.com"};
  const CommitAuthor dev{"Dev", "dev@example.com"};
  std::vector<testing::ImportedCommit> commits = {{"early", early, 1000}};
  for (int i = 0; i < 22; ++i) commits.push_back({"dev " + std::to_string(i), dev, 2000 + i});
  // Two commits with the same committer time come out ordered by id.
  commits.push_back({"tie a", dev, 5000});
  commits.push_back({"tie b", dev, 5000});
  for (int i = 0; i < 12; ++i) commits.push_back({"bot " + std::to_string(i) + "\n", bot, 6000 + i});
  const std::vector<std::string> ids = testing::import_commits(repository_, "main", commits);
  const std::vector<std::string> dev_ids(ids.begin() + 1, ids.begin() + 23);
  const std::string tie_a = ids[23];
  const std::string tie_b = ids[24];
  const std::string tip = testing::rev_parse(repository_, "HEAD");

  HistoryLoaded loaded = load(tip, {{"", "bot@example.com"}});
  EXPECT_EQ(loaded.tip, tip);
  EXPECT_EQ(loaded.web_base, "https://github.com/owner/repo/commit/");
  ASSERT_TRUE(std::holds_alternative<HistoryLists>(loaded.result)) << std::get<MessageKey>(loaded.result);
  const HistoryLists& lists = std::get<HistoryLists>(loaded.result);

  ASSERT_EQ(lists.recent.size(), 10u);
  EXPECT_EQ(lists.recent[0].id, tip);
  EXPECT_EQ(lists.recent[0].author_name, "Bot");
  EXPECT_EQ(lists.recent[0].message, "bot 11\n");

  std::vector<std::string> expected = {std::min(tie_a, tie_b), std::max(tie_a, tie_b)};
  for (int i = 21; expected.size() < 20; --i) expected.push_back(dev_ids[i]);
  EXPECT_THAT(ids_of(lists.history), ElementsAreArray(expected));
  EXPECT_FALSE(lists.history[0].date.empty());

  // The early author is far older than the twenty newest commits and still listed.
  EXPECT_THAT(lists.authors, ElementsAre(Author{"Bot", "BOT@example.com"}, Author{"Dev", "dev@example.com"},
                                         Author{"Early Bird", "early@example.com"}));
}

TEST_F(HistoryReader, EveryAuthorIgnoredLeavesRecentOnly) {
  testing::import_commits(repository_, "main", {{"a", {"Solo", "solo@example.com"}, 1}, {"b", {"Solo", ""}, 2}});
  HistoryLoaded loaded = load(testing::rev_parse(repository_, "HEAD"), {{"Solo", ""}});
  ASSERT_TRUE(std::holds_alternative<HistoryLists>(loaded.result)) << std::get<MessageKey>(loaded.result);
  EXPECT_EQ(std::get<HistoryLists>(loaded.result).recent.size(), 2u);
  EXPECT_TRUE(std::get<HistoryLists>(loaded.result).history.empty());
}

TEST_F(HistoryReader, LinksOnlyAndBadRequests) {
  const std::string tip = commit_at(repository_, "only");
  HistoryLoaded links = load(tip, {}, /*links_only=*/true);
  EXPECT_TRUE(std::holds_alternative<NothingRequested>(links.result));
  EXPECT_EQ(links.web_base, "https://github.com/owner/repo/commit/");

  HistoryLoaded bad_tip = load("HEAD");
  ASSERT_TRUE(std::holds_alternative<MessageKey>(bad_tip.result));
  EXPECT_EQ(std::get<MessageKey>(bad_tip.result), kMsgHistoryRequestInvalid);

  HistoryLoaded missing = load(std::string(40, 'e'));
  ASSERT_TRUE(std::holds_alternative<MessageKey>(missing.result));
  EXPECT_EQ(std::get<MessageKey>(missing.result), "Git 历史不完整或提交对象缺失，请检查仓库完整性");
}

TEST_F(HistoryReader, WebBaseOnlyFromCleanKnownUrls) {
  struct Case {
    std::string url;
    std::optional<std::string> base;
  };
  const Case cases[] = {
      {"https://gitlab.com/group/sub/repo.git", "https://gitlab.com/group/sub/repo/-/commit/"},
      {" git@github.com:owner/repo.git ", "https://github.com/owner/repo/commit/"},
      {"https://github.com/owner/repo\\x", std::nullopt},
      {"https://github.com/owner/\xC2\x85repo", std::nullopt},
      {"https://github.com/owner/\xFFrepo", std::nullopt},
      {"/srv/git/repo.git", std::nullopt},
  };
  for (const Case& c : cases) {
    testing::git_in(repository_, {"remote", "set-url", "origin", c.url});
    EXPECT_EQ(remote_web_base(git_, repository_.string(), "origin"), c.base) << c.url;
  }
  EXPECT_EQ(remote_web_base(git_, repository_.string(), "absent"), std::nullopt);
  EXPECT_EQ(remote_web_base(git_, repository_.string(), "-origin"), std::nullopt);
}

}  // namespace
}  // namespace bb
