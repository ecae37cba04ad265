/*
 * Exercises the value rules, the UTF-8 helpers and the SeenCommits set. Most tests compare fixed
 * inputs with expected results; the root lookup builds a real directory tree in a temporary
 * folder. The last test grows a SeenCommits in random batches beside a std::set, which serves as
 * the model for its order, size and contents, and checks that copies taken earlier do not change.
 */
#include "core/state/value_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <random>
#include <cstdio>

#include <filesystem>

#include "core/state/seen_commits.h"
#include "core/state/utf8.h"
#include "tests/support/temp_dir.h"

namespace bb {
namespace {

TEST(ValueRules, MonitorAndCommitIds) {
  EXPECT_TRUE(is_monitor_id("m1"));
  EXPECT_TRUE(is_monitor_id("A_b-9"));
  EXPECT_TRUE(is_monitor_id(std::string(100, 'a')));
  EXPECT_FALSE(is_monitor_id(std::string(101, 'a')));
  EXPECT_FALSE(is_monitor_id(""));
  EXPECT_FALSE(is_monitor_id("m.1"));

  EXPECT_TRUE(is_commit_id(std::string(40, 'a')));
  EXPECT_TRUE(is_commit_id(std::string(64, 'F')));
  // Digits and both letter cases mixed, 16 + 6 + 16 + 2 = 40 in all.
  EXPECT_TRUE(is_commit_id("0123456789abcdefABCDEF0123456789abcdef01"));
  EXPECT_FALSE(is_commit_id(std::string(39, 'a')));
  EXPECT_FALSE(is_commit_id(std::string(41, 'a')));
  EXPECT_FALSE(is_commit_id(std::string(39, 'a') + "g"));
}

TEST(ValueRules, RemoteAndBranch) {
  EXPECT_TRUE(is_valid_remote_and_branch("origin", "feature/x"));
  // The same tab that is fine in a branch is refused in a remote below.
  EXPECT_TRUE(is_valid_remote_and_branch("origin", "tab\there"));
  EXPECT_FALSE(is_valid_remote_and_branch("origin", "-x"));
  EXPECT_FALSE(is_valid_remote_and_branch("-x", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("or\tigin", "main"));
  // C2 9F encodes U+009F, the last C1 control, so the check must decode rather than look at single
  // bytes.
  EXPECT_FALSE(is_valid_remote_and_branch("or\xC2\x9Figin", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("origin", ""));
  // The length 3 is passed because a string built from the bare literal would end at the NUL.
  EXPECT_FALSE(is_valid_remote_and_branch("origin", std::string("a\0b", 3)));
}

TEST(ValueRules, RepositoryRootKeyFindsTheWorkingTreeRoot) {
  testing::TempDir dir;
  // The temporary folder may itself lie behind a symbolic link, so the expected paths are made
  // canonical like the keys they are compared with.
  std::filesystem::path root = std::filesystem::canonical(dir.path()) / "repo";
  std::filesystem::create_directories(root / ".git");
  std::filesystem::create_directories(root / "a" / "b");
  // The link sits outside the repository, so its root is found only if the link is resolved before
  // the climb through the parents begins.
  std::filesystem::create_symlink(root / "a", dir / "link");
  std::filesystem::create_directories(dir / "plain");
  testing::write_file(dir / "file", "x");

  EXPECT_EQ(repository_root_key((root / "a" / "b").string()).value(), root.string());
  EXPECT_EQ(repository_root_key((dir / "link").string()).value(), root.string());
  EXPECT_EQ(repository_root_key(root.string()).value(), root.string());
  // With no ".git" in the folder or above it, the key is the folder itself. This expects that no
  // ancestor of the temporary folder holds one.
  std::string plain = std::filesystem::canonical(dir / "plain").string();
  EXPECT_EQ(repository_root_key((dir / "plain").string()).value(), plain);
  EXPECT_EQ(repository_root_key((dir / "missing").string()).error(), "无法读取仓库目录，请重新选择");
  // A file resolves but is not a directory, so its message differs from that of a missing path.
  EXPECT_EQ(repository_root_key((dir / "file").string()).error(), "请选择 Git 仓库目录");
}

TEST(ValueRules, DisplayName) {
  EXPECT_EQ(repository_display_name("/"), "Git 仓库");
  EXPECT_EQ(repository_display_name("/home/ann/brookbell"), "brookbell");
  EXPECT_EQ(repository_display_name("/home/ann/repo/"), "repo");
  EXPECT_EQ(repository_display_name("/x/\xFF"), "\xEF\xBF\xBD");
}

TEST(ValueRules, AuthorMatching) {
  struct Case {
    Author rule;
    const char* name;
    const char* email;
    bool matches;
  };
  // The first two rows show the e-mail overruling the name in both directions. The rows with a
  // blank but non-empty e-mail show that it still decides: it matches a blank commit e-mail and
  // fails against "a@b" although the names agree.
  const Case cases[] = {
      {{"Bob", "Ann@Example.com"}, "Somebody", "  ann@example.COM ", true},
      {{"Bob", "ann@example.com"}, "Bob", "other@example.com", false},
      {{"Ann", ""}, "ann", "x", false},
      {{"Ann", ""}, " Ann\u3000", "x", true},
      {{"Ann", "   "}, "Zed", "  ", true},
      {{"Ann", "   "}, "Ann", "a@b", false},
      {{"É", "é@x"}, "", "É@X", false},  // only ASCII letters ignore case
  };
  for (const Case& test : cases) {
    EXPECT_EQ(author_matches(test.rule, test.name, test.email), test.matches)
        << test.rule.name << " <" << test.rule.email << "> vs " << test.name << " <" << test.email << ">";
  }
}

TEST(Utf8, LossyDecodingAndTrimming) {
  EXPECT_EQ(decode_utf8_lossy("ok \xE4\xB8\xAD"), "ok \xE4\xB8\xAD");
  EXPECT_EQ(decode_utf8_lossy("a\xE4\xB8z"), "a\xEF\xBF\xBDz");       // truncated sequence: one mark
  EXPECT_EQ(decode_utf8_lossy("\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // lone continuations: one each
  EXPECT_EQ(trim_unicode_whitespace("\u00a0 x y\t\u2028"), "x y");
  EXPECT_EQ(trim_unicode_whitespace(" \n"), "");
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // an encoded surrogate
}

TEST(SeenCommits, KeepsSortedUniqueIdsOfBothLengths) {
  // sha1 is a prefix of sha256_after, which tests that the shorter id sorts first when all its
  // digits agree.
  std::string sha1 = "ab" + std::string(38, '0');
  std::string sha256_after = "ab" + std::string(38, '0') + std::string(24, '1');
  std::string sha256_before = std::string(64, '0');
  // Four ids go in and three come out, because the "AB" form equals sha1 once case is ignored.
  SeenCommits seen{sha256_after, sha1, "AB" + std::string(38, '0'), sha256_before};
  EXPECT_EQ(seen.to_strings(), (std::vector<std::string>{sha256_before, sha1, sha256_after}));
  EXPECT_TRUE(seen.contains("aB" + std::string(38, '0')));
  EXPECT_FALSE(seen.contains(std::string(40, '0')));
  EXPECT_TRUE(seen.all_commit_ids());

  // Only one of these two is new, so the size goes from 3 to 4.
  seen.insert({std::string(40, 'f'), sha1});
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.to_strings().back(), std::string(40, 'f'));

  // add takes text that is no commit id, and normalize follows before the set is queried; the text
  // stays findable, but all_commit_ids turns false.
  seen.add("not an id");
  seen.normalize();
  EXPECT_FALSE(seen.all_commit_ids());
  EXPECT_TRUE(seen.contains("not an id"));
}

TEST(SeenCommits, GrowingInBatchesMatchesASortedSetWhileCopiesKeepTheirIds) {
  // The fixed seed gives the same generator output on each run, so a failing round can be
  // repeated.
  std::mt19937 random(7);
  auto random_id = [&](bool long_id) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id(long_id ? 64 : 40, '0');
    for (char& digit : id) digit = kDigits[random() % 16];
    return id;
  };
  std::set<std::string> expected;
  SeenCommits seen;
  for (int round = 0; round < 30; ++round) {
    // Taken before the insertion and compared after it, to show that growing seen leaves an
    // earlier copy as it was.
    const SeenCommits before = seen;
    const std::vector<std::string> before_ids(expected.begin(), expected.end());
    // New ids of both lengths, ids already held (from the base or from recent batches), and
    // repeats within the batch, in no order.
    std::vector<std::string> batch;
    // Rounds 0, 5, 10, 15, 20 and 25 bring 6000 new ids each, the others 0 to 299, so large and
    // small batches alternate.
    const size_t fresh = round % 5 == 0 ? 6000 : random() % 300;
    for (size_t n = 0; n < fresh; ++n) batch.push_back(random_id(n % 7 == 0));
    // In round 0 nothing is held yet, so no repeats are drawn and the modulo by zero is avoided.
    for (size_t n = 0; n < 50 && !before_ids.empty(); ++n) batch.push_back(before_ids[random() % before_ids.size()]);
    if (!batch.empty()) batch.push_back(batch.front());
    std::shuffle(batch.begin(), batch.end(), random);

    seen.insert(batch);
    expected.insert(batch.begin(), batch.end());
    ASSERT_EQ(seen.to_strings(), std::vector<std::string>(expected.begin(), expected.end())) << round;
    ASSERT_EQ(seen.size(), expected.size());
    for (const std::string& id : batch) ASSERT_TRUE(seen.contains(id));
    // A new random id of 40 digits carries 160 random bits, so a chance match with a held one can
    // be ruled out in practice.
    EXPECT_FALSE(seen.contains(random_id(false)));
    EXPECT_EQ(before.to_strings(), before_ids);
    // A batch without fresh ids holds repeats only, and the set must then still equal its earlier
    // copy.
    EXPECT_EQ(seen == before, batch.empty() || fresh == 0);
  }
  // The same ids read in one go compare equal however the grown set holds them.
  SeenCommits loaded;
  for (const std::string& id : expected) loaded.add(id);
  loaded.normalize();
  EXPECT_EQ(loaded, seen);
  loaded.insert({random_id(false)});
  EXPECT_NE(loaded, seen);
}

}  // namespace
}  // namespace bb
