/*
 * Table-driven checks of the text rules: shortening, bounding, branch names, commit dates and
 * field switches. Each test calls the pure functions directly with literal input, so it needs no
 * widgets or application object, and most loop over rows of input and expected output. The emoji,
 * accent and flag inputs make a count of code units give a different answer from a count of
 * grapheme clusters.
 */
#include "frontend/desktop/text_helpers.h"

#include <gtest/gtest.h>

namespace bb::desktop {
namespace {

// With a count of 5 the "…" takes one place and leaves two clusters on each side; with 6 the spare
// one goes to the tail, so two lead and three follow. Three family emoji at count 3 fit exactly
// and stay uncut. Whitespace is replaced one for one, not collapsed: the double space survives,
// while "\r\n" is a single cluster.
TEST(TruncateMiddle, CountsGraphemeClustersAndKeepsHeadAndTail) {
  struct Case {
    QString text;
    int count;
    QString expected;
  };
  const QString thumbs = QStringLiteral("👍🏽");          // emoji with a skin-tone modifier
  const QString accent = QStringLiteral("e\u0301");        // e + combining acute accent
  const QString family = QStringLiteral("👨‍👩‍👧");  // joined by zero-width joiners
  const Case cases[] = {
      {"short", 22, "short"},
      {"abcdefghij", 10, "abcdefghij"},
      // 30 characters shortened to 22: the first 10, "…", the last 11.
      {"abcdefghijklmnopqrstuvwxyz0123", 22, "abcdefghij…tuvwxyz0123"},
      {"a\nb\tc  d", 22, "a b c  d"},
      {"line one\r\nline two", 9, "line… two"},
      {thumbs.repeated(6), 5, thumbs.repeated(2) + "…" + thumbs.repeated(2)},
      {accent.repeated(6), 3, accent + "…" + accent},
      {family + family + family, 3, family + family + family},
      {family.repeated(4), 3, family + "…" + family},
      {QStringLiteral("仓库名称很长的一个项目仓库"), 6, QStringLiteral("仓库…目仓库")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_middle(c.text, c.count), c.expected) << c.text.toStdString();
  }
}

// A newline uses up one of the characters: "abc\nde" is 3 + 1 + 2 = 6 and just fits. The "…" comes
// on top of the limit, so 4 characters allowed give "abcd…", unlike in truncate_middle, where it
// is counted.
TEST(BoundedText, KeepsWholeLinesAndCharactersUpToTheLimits) {
  struct Case {
    const char* name;
    QString text;
    int lines;
    int characters;
    QString expected;
  };
  const QString accent = QStringLiteral("e\u0301");  // two code units, one character
  const QString flag = QStringLiteral("🇩🇪");          // four code units, one character
  // One character of 200 combining marks: longer than the part of a text that is looked at.
  const QString heavy = "a" + QString(200, QChar(0x0301));
  const Case cases[] = {
      {"within both limits", "one\ntwo", 3, 10, "one\ntwo"},
      {"exactly at the limits", "abc\nde", 2, 6, "abc\nde"},
      {"too many lines", "one\ntwo\nthree", 2, 100, "one\ntwo…"},
      {"too many characters", "abcdefghij", 1, 4, "abcd…"},
      {"a first line too long", "abcdef\nxyz", 1, 3, "abc…"},
      {"clusters stay whole", accent.repeated(5), 1, 3, accent.repeated(3) + "…"},
      {"flags stay whole", flag.repeated(5) + "x", 1, 2, flag.repeated(2) + "…"},
      {"a huge text", QString(1000000, u'x'), 20, 800, QString(800, u'x') + "…"},
      {"a cluster beyond what is looked at is dropped whole", "ab" + heavy, 1, 3, "ab…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bounded_text(c.text, c.lines, c.characters), c.expected) << c.name;
  }
}

// A branch_name that is empty or not a string falls through to the branch. Only the prefix goes,
// so "origin/a/b" keeps its inner slash, and "upstream/dev" stays whole when no remote names
// "upstream".
TEST(BranchDisplayName, PrefersTheNameThenStripsTheRemote) {
  struct Case {
    QJsonObject monitor;
    QString expected;
  };
  const Case cases[] = {
      {{{"branch_name", "feature/x"}, {"branch", "origin/main"}}, "feature/x"},
      {{{"branch_name", ""}, {"branch", "origin/main"}}, "main"},
      {{{"branch", "upstream/dev"}, {"remote", "upstream"}}, "dev"},
      {{{"branch", "upstream/dev"}}, "upstream/dev"},
      {{{"branch", "origin/a/b"}, {"remote", ""}}, "a/b"},
      {{{"branch_name", 3}, {"branch", "origin/main"}}, "main"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(branch_display_name(c.monitor), c.expected);
}

TEST(ParseCommitDate, AcceptsOnlyTheFixedFormat) {
  std::optional<QDateTime> date = parse_commit_date("2024-05-01 09:30:15 +0200");
  ASSERT_TRUE(date);
  // Compared in UTC, so the offset must have been applied: 09:30:15 at +0200 is 07:30:15. The
  // western date also crosses midnight and the year.
  EXPECT_EQ(date->toUTC(), QDateTime(QDate(2024, 5, 1), QTime(7, 30, 15), Qt::UTC));
  std::optional<QDateTime> west = parse_commit_date("2024-12-31 23:00:00 -0130");
  ASSERT_TRUE(west);
  EXPECT_EQ(west->toUTC(), QDateTime(QDate(2025, 1, 1), QTime(0, 30), Qt::UTC));
  // Each entry breaks one rule, such as a missing offset, single digits, a day or hour that does
  // not exist, a leading space, or an offset with 60 minutes.
  for (const char* bad : {"", "2024-05-01 09:30:15", "2024-5-1 09:30:15 +0200",
                          "2024-02-30 10:00:00 +0000", "2024-05-01 24:00:00 +0000",
                          "2024-05-01T09:30:15 +0200", "2024-05-01 09:30:15 +02:00",
                          " 2024-05-01 09:30:15 +0200", "2024-05-01 09:30:15 +0260"}) {
    EXPECT_FALSE(parse_commit_date(bad)) << bad;
  }
}

TEST(FieldEnabled, MissingMeansOn) {
  const QJsonObject fields{{"author", false}, {"time", true}};
  EXPECT_FALSE(field_enabled(fields, "author"));
  EXPECT_TRUE(field_enabled(fields, "time"));
  EXPECT_TRUE(field_enabled(fields, "repository"));
  EXPECT_TRUE(field_enabled({}, "short_branch"));
  EXPECT_EQ(string_or_empty({{"a", 1}}, "a"), "");
  EXPECT_EQ(string_or_empty({{"a", "x"}}, "a"), "x");
}

}  // namespace
}  // namespace bb::desktop
