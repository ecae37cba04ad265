#include "core/state/value_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  EXPECT_TRUE(is_commit_id("0123456789abcdefABCDEF0123456789abcdef01"));
  EXPECT_FALSE(is_commit_id(std::string(39, 'a')));
  EXPECT_FALSE(is_commit_id(std::string(41, 'a')));
  EXPECT_FALSE(is_commit_id(std::string(39, 'a') + "g"));
}

TEST(ValueRules, RemoteAndBranch) {
  EXPECT_TRUE(is_valid_remote_and_branch("origin", "feature/x"));
  EXPECT_TRUE(is_valid_remote_and_branch("origin", "tab\there"));
  EXPECT_FALSE(is_valid_remote_and_branch("origin", "-x"));
  EXPECT_FALSE(is_valid_remote_and_branch("-x", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("or\tigin", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("or\xC2\x9Figin", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("", "main"));
  EXPECT_FALSE(is_valid_remote_and_branch("origin", ""));
  EXPECT_FALSE(is_valid_remote_and_branch("origin", std::string("a\0b", 3)));
}

TEST(ValueRules, RepositoryRootKeyFindsTheWorkingTreeRoot) {
  testing::TempDir dir;
  std::filesystem::path root = std::filesystem::canonical(dir.path()) / "repo";
  std::filesystem::create_directories(root / ".git");
  std::filesystem::create_directories(root / "a" / "b");
  std::filesystem::create_symlink(root / "a", dir / "link");
  std::filesystem::create_directories(dir / "plain");
  testing::write_file(dir / "file", "x");

  EXPECT_EQ(repository_root_key((root / "a" / "b").string()).value(), root.string());
  EXPECT_EQ(repository_root_key((dir / "link").string()).value(), root.string());
  EXPECT_EQ(repository_root_key(root.string()).value(), root.string());
  std::string plain = std::filesystem::canonical(dir / "plain").string();
  EXPECT_EQ(repository_root_key((dir / "plain").string()).value(), plain);
  EXPECT_EQ(repository_root_key((dir / "missing").string()).error(), "无法读取仓库目录，请重新选择");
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
  std::string sha1 = "ab" + std::string(38, '0');
  std::string sha256_after = "ab" + std::string(38, '0') + std::string(24, '1');
  std::string sha256_before = std::string(64, '0');
  SeenCommits seen{sha256_after, sha1, "AB" + std::string(38, '0'), sha256_before};
  EXPECT_EQ(seen.to_strings(), (std::vector<std::string>{sha256_before, sha1, sha256_after}));
  EXPECT_TRUE(seen.contains("aB" + std::string(38, '0')));
  EXPECT_FALSE(seen.contains(std::string(40, '0')));
  EXPECT_TRUE(seen.all_commit_ids());

  seen.insert({std::string(40, 'f'), sha1});
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen.to_strings().back(), std::string(40, 'f'));

  seen.add("not an id");
  seen.normalize();
  EXPECT_FALSE(seen.all_commit_ids());
  EXPECT_TRUE(seen.contains("not an id"));
}

TEST(SeenCommits, ABatchAddedToALargeSharedSetIsMergedInAndTheOriginalStaysAsItWas) {
  auto id = [](unsigned n) {
    char text[41];
    std::snprintf(text, sizeof text, "%08x%032x", n * 2654435761u, n);
    return std::string(text);
  };
  SeenCommits original;
  for (unsigned n = 0; n < 50000; n += 2) original.add(id(n));
  original.normalize();
  SeenCommits grown = original;
  // Out of order, repeated, and partly already present.
  grown.insert({id(7), id(49999), id(3), id(7), id(4), id(100001), id(0)});
  EXPECT_EQ(original.size(), 25000u);
  EXPECT_FALSE(original.contains(id(7)));
  EXPECT_EQ(grown.size(), 25004u);
  for (unsigned n : {0u, 3u, 4u, 7u, 49998u, 49999u, 100001u}) EXPECT_TRUE(grown.contains(id(n))) << n;
  std::vector<std::string> all = grown.to_strings();
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace
}  // namespace bb
