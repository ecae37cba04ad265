/*
 * Runs the history reader against real repositories built in a temporary folder. The fixture's
 * load sends a job through run_history and hands back the single message it sent, while other
 * tests call load_history_lists or remote_web_base directly. The bounded log read is checked
 * against full_read, a plain reading of the whole log that serves as the reference. Commit times
 * are set by hand, because the order of equal times is part of what is checked.
 */
#include "core/git/history_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "core/git/author_identity.h"
#include "core/git/commit_reader.h"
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
using ::testing::ElementsAreArray;
using testing::CommitAuthor;
using testing::commit_at;

// Reduces records to their ids, so that a failed comparison prints a short list.
std::vector<std::string> ids_of(const std::vector<CommitRecord>& commits) {
  std::vector<std::string> ids;
  for (const CommitRecord& commit : commits) ids.push_back(commit.id);
  return ids;
}

// Gives each test a fresh repository with one remote, "origin". The members are initialised in the
// order they are declared, so dir_ must stay ahead of repository_, whose path is built from it.
class HistoryReader : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RecordingBridge::instance().reset();
    testing::make_repository(repository_);
    // The host is in mixed case on purpose: the link bases expected below have it in lower case.
    testing::git_in(repository_, {"remote", "add", "origin", "git@GitHub.com:owner/repo.git"});
  }

  // Sends one job through the worker body and returns its message. The sender writes to a local
  // vector by reference, which works because run_history calls it before returning. The values
  // "m1", 5 and 9 are arbitrary, but must come back unchanged as monitor id, token and request id.
  HistoryLoaded load(std::string tip, std::vector<Author> ignored = {}, bool links_only = false) {
    std::vector<HistoryLoaded> sent;
    run_history(HistoryJob{[&](HistoryLoaded message) { sent.push_back(std::move(message)); }, git_,
                           repository_.string(), "origin", std::move(tip), std::move(ignored), "m1", 5, 9,
                           links_only});
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.at(0).monitor_id, "m1");
    EXPECT_EQ(sent.at(0).token, 5u);
    EXPECT_EQ(sent.at(0).request_id, 9u);
    // at() throws when nothing was sent, since the EXPECT_EQ on the size does not stop the
    // function.
    return std::move(sent.at(0));
  }

  testing::TempDir dir_;
  fs::path repository_ = dir_ / "repository";
  GitContext git_ = make_git_context(testing::kSystemGit);
};

TEST_F(HistoryReader, ListsRecentFilteredHistoryAndAllAuthors) {
  const CommitAuthor early{"Early Bird", "early@example.com"};
  // The address is in capitals here and in small letters in the ignore rule below, so the match
  // has to disregard case.
  const CommitAuthor bot{"Bot", "BOT@example.com"};
  const CommitAuthor dev{"Dev", "dev@example.com"};
  // The order of this list fixes the indexes into ids: 0 is the early commit, 1 to 22 are dev, 23
  // and 24 the ties, 25 to 36 the bot. That makes 37 commits, fewer than the first window of 64,
  // so one log read covers them all.
  std::vector<testing::ImportedCommit> commits = {{"early", early, 1000}};
  for (int i = 0; i < 22; ++i) commits.push_back({"dev " + std::to_string(i), dev, 2000 + i});
  // Two commits with the same committer time keep git's order: the child first.
  commits.push_back({"tie a", dev, 5000});
  commits.push_back({"tie b", dev, 5000});
  for (int i = 0; i < 12; ++i) commits.push_back({"bot " + std::to_string(i) + "\n", bot, 6000 + i});
  const std::vector<std::string> ids = testing::import_commits(repository_, "main", commits);
  // The end iterator is exclusive: this takes ids[1] to ids[22], so dev_ids[i] is the commit "dev
  // i".
  const std::vector<std::string> dev_ids(ids.begin() + 1, ids.begin() + 23);
  const std::string tie_a = ids[23];
  const std::string tie_b = ids[24];
  const std::string tip = testing::rev_parse(repository_, "HEAD");

  // The rule has an empty name and matches by address alone.
  HistoryLoaded loaded = load(tip, {{"", "bot@example.com"}});
  EXPECT_EQ(loaded.tip, tip);
  EXPECT_EQ(loaded.web_base, "https://github.com/owner/repo/commit/");
  ASSERT_TRUE(std::holds_alternative<HistoryLists>(loaded.result)) << std::get<MessageKey>(loaded.result);
  const HistoryLists& lists = std::get<HistoryLists>(loaded.result);

  // Ignored authors still count here: 12 bot commits, the 2 ties and the 6 newest dev commits make
  // 20.
  ASSERT_EQ(lists.recent.size(), 20u);
  EXPECT_EQ(lists.recent[0].id, tip);
  EXPECT_EQ(lists.recent[0].author_name, "Bot");
  // The trailing newline given at import is still part of the message.
  EXPECT_EQ(lists.recent[0].message, "bot 11\n");

  std::vector<std::string> expected = {tie_b, tie_a};
  // After the two ties, 18 places are left, filled by dev 21 down to dev 4.
  for (int i = 21; expected.size() < 20; --i) expected.push_back(dev_ids[i]);
  EXPECT_THAT(ids_of(lists.history), ElementsAreArray(expected));
  EXPECT_FALSE(lists.history[0].date.empty());

  // The early author is far older than the twenty newest commits and still listed.
  ASSERT_TRUE(lists.authors);
  EXPECT_THAT(*lists.authors, ElementsAre(Author{"Bot", "BOT@example.com"}, Author{"Dev", "dev@example.com"},
                                          Author{"Early Bird", "early@example.com"}));
}

// What reading the whole log gives: every commit, sorted by committer time with ties in git's
// order; the newest twenty, the newest twenty not ignored, and every author.
HistoryLists full_read(const GitContext& git, const fs::path& repository, const std::string& tip,
                       const std::vector<Author>& ignored) {
  // Without a window argument, read_log reads the whole log.
  std::vector<CommitRecord> log = read_log(git, repository.string(), tip).value();
  // Authors in git's own log order, newest first.
  std::vector<Author> authors = with_newer_authors(log, {});
  // The sort has to be stable: commits with equal times must stay in git's order, or the reference
  // itself would be arbitrary.
  std::ranges::stable_sort(log, [](const CommitRecord& a, const CommitRecord& b) { return a.time > b.time; });
  HistoryLists lists;
  std::vector<std::string> recent;
  std::vector<std::string> history;
  for (const CommitRecord& commit : log) {
    if (recent.size() < kRecentCommitCount) recent.push_back(commit.id);
    bool skip = std::ranges::any_of(ignored, [&](const Author& rule) {
      return author_matches(rule, commit.author_name, commit.author_email);
    });
    if (!skip && history.size() < kHistoryCommitCount) history.push_back(commit.id);
  }
  lists.recent = read_commits(git, repository.string(), recent).value();
  lists.history = read_commits(git, repository.string(), history).value();
  lists.authors = authors;
  return lists;
}

TEST_F(HistoryReader, NewestCommitsEqualTheWholeLogsNewestIncludingEqualTimes) {
  // A long side branch merged back, runs of equal committer times on both sides, and a bot whose
  // 300 newest commits push the twenty wanted ones past the first reads.
  const CommitAuthor dev{"Dev", "dev@example.com"};
  const CommitAuthor other{"Other", "other@example.com"};
  const CommitAuthor bot{"Bot", "bot@example.com"};
  std::vector<testing::ImportedCommit> base;
  // Three commits share each second, from 1000 to 1066, and every seventh one, starting with the
  // first, is by the other author.
  for (int i = 0; i < 200; ++i) base.push_back({"base " + std::to_string(i), i % 7 ? dev : other, 1000 + i / 3});
  testing::import_commits(repository_, "main", base);
  // The side branch starts at the last base commit, before main moves on.
  testing::git_in(repository_, {"branch", "side"});
  std::vector<testing::ImportedCommit> main_line, side_line;
  for (int i = 0; i < 40; ++i) {
    // Main has four commits a second (2000 to 2009) and side five (2000 to 2007), so equal times
    // occur within each branch and across the two.
    main_line.push_back({"main " + std::to_string(i), dev, 2000 + i / 4});
    side_line.push_back({"side " + std::to_string(i), other, 2000 + i / 5});
  }
  testing::import_commits(repository_, "main", main_line);
  testing::import_commits(repository_, "side", side_line);
  // The merge gets a time after its newest parent (2009) and before the first bot commit (3000).
  // No commit is then older than its parent, the condition under which the bounded read promises
  // the same order as the sorted log.
  testing::ScopedEnvironmentVariable date("GIT_COMMITTER_DATE", "@2010 +0000");
  testing::git_in(repository_, {"merge", "-q", "--no-ff", "-m", "merge", "side"});
  std::vector<testing::ImportedCommit> bots;
  // Ten commits a second, from 3000 to 3029.
  for (int i = 0; i < 300; ++i) bots.push_back({"bot " + std::to_string(i), bot, 3000 + i / 10});
  testing::import_commits(repository_, "main", bots);
  const std::string tip = testing::rev_parse(repository_, "HEAD");

  // With nothing ignored, the first window of 64 is enough. With the bot ignored, the windows of
  // 64 and 256 hold bot commits alone, and the third, of 1024, takes in the whole history of 581
  // commits.
  for (const std::vector<Author>& ignored : {std::vector<Author>{}, std::vector<Author>{{"", "BOT@example.com"}}}) {
    Result<HistoryLists> bounded = load_history_lists(git_, repository_.string(), tip, ignored);
    ASSERT_TRUE(bounded) << bounded.error();
    HistoryLists whole = full_read(git_, repository_, tip, ignored);
    // The ids are compared first because they show where the order differs; the last check then
    // covers the full records and the authors.
    EXPECT_EQ(ids_of(bounded->recent), ids_of(whole.recent));
    EXPECT_EQ(ids_of(bounded->history), ids_of(whole.history));
    EXPECT_EQ(*bounded, whole);
  }
}

TEST_F(HistoryReader, EveryAuthorIgnoredLeavesRecentOnly) {
  // One commit has an address and the other has none; the rule gives a name alone and has to match
  // both.
  testing::import_commits(repository_, "main", {{"a", {"Solo", "solo@example.com"}, 1}, {"b", {"Solo", ""}, 2}});
  HistoryLoaded loaded = load(testing::rev_parse(repository_, "HEAD"), {{"Solo", ""}});
  ASSERT_TRUE(std::holds_alternative<HistoryLists>(loaded.result)) << std::get<MessageKey>(loaded.result);
  EXPECT_EQ(std::get<HistoryLists>(loaded.result).recent.size(), 2u);
  // An empty history is a success: the search ends because the log of 2 commits is shorter than
  // the window.
  EXPECT_TRUE(std::get<HistoryLists>(loaded.result).history.empty());
}

TEST_F(HistoryReader, LinksOnlyAndBadRequests) {
  const std::string tip = commit_at(repository_, "only");
  HistoryLoaded links = load(tip, {}, /*links_only=*/true);
  EXPECT_TRUE(std::holds_alternative<NothingRequested>(links.result));
  EXPECT_EQ(links.web_base, "https://github.com/owner/repo/commit/");

  // git could resolve this name, but the tip must be a commit id, so it is refused before any log
  // is read.
  HistoryLoaded bad_tip = load("HEAD");
  ASSERT_TRUE(std::holds_alternative<MessageKey>(bad_tip.result));
  EXPECT_EQ(std::get<MessageKey>(bad_tip.result), kMsgHistoryRequestInvalid);

  // Forty hex digits have the form of a commit id, so this passes the first check and fails when
  // git is asked for the commit.
  HistoryLoaded missing = load(std::string(40, 'e'));
  ASSERT_TRUE(std::holds_alternative<MessageKey>(missing.result));
  EXPECT_EQ(std::get<MessageKey>(missing.result), "Git 历史不完整或提交对象缺失，请检查仓库完整性");
}

TEST_F(HistoryReader, WebBaseOnlyFromCleanKnownUrls) {
  struct Case {
    std::string url;
    std::optional<std::string> base;
  };
  // In turn: a nested group, blanks around the URL, a backslash, a control character (the two
  // bytes are valid UTF-8 for U+0085), a byte that cannot occur in UTF-8, and a local path, which
  // has no web page.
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
  // No such remote is configured, so there is no URL to derive a base from.
  EXPECT_EQ(remote_web_base(git_, repository_.string(), "absent"), std::nullopt);
  EXPECT_EQ(remote_web_base(git_, repository_.string(), "-origin"), std::nullopt);
}

}  // namespace
}  // namespace bb
