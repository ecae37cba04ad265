// The list's pure pieces: which forge links pass, how dates read, how monitors become repository
// groups and in which order, and how message formats are filled.
#include "frontend/desktop/list_helpers.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>

#include <filesystem>

#include <gtest/gtest.h>

#include "frontend/desktop/page_test_host.h"
#include "frontend/desktop/relative_date.h"
#include "frontend/desktop/repository_groups.h"
#include "tests/support/temp_dir.h"

namespace bb::desktop {
namespace {

TEST(SafeWebUrl, OnlyPlainHttpsLinksPass) {
  struct Case {
    const char* text;
    bool passes;
  };
  const Case cases[] = {
      {"https://github.com/owner/repo/commit/0123abcd", true},
      {"https://gitlab.com/group/sub/project/-/commit/0123abcd", true},
      {"HTTPS://example.com:443/c/1", true},
      {"http://github.com/owner/repo/commit/1", false},
      {"https://user@github.com/owner/repo", false},
      {"https://user:secret@github.com/owner/repo", false},
      {"https://@github.com/owner/repo", false},
      {"https://github.com:8443/owner/repo", false},
      {"https:///no-host", false},
      {"https://github.com/a b", false},
      {"https://github.com/a\nb", false},
      {"https://github.com/a\tb", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(safe_web_url(QJsonValue(QString::fromUtf8(c.text))).has_value(), c.passes) << c.text;
  }
  EXPECT_FALSE(safe_web_url(QJsonValue(42)).has_value());
  EXPECT_FALSE(safe_web_url(QJsonValue()).has_value());
}

QString commit_date_text(const QDateTime& when) {
  const int offset = when.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

TEST(RelativeCommitDate, UsesTheLanguagesWordsForTodayAndYesterday) {
  const QDateTime now = QDateTime::currentDateTime();
  const QString today = commit_date_text(now);
  const QString yesterday = commit_date_text(now.addDays(-1));
  EXPECT_TRUE(relative_commit_date(today, QStringLiteral("en")).contains(QStringLiteral("today"), Qt::CaseInsensitive))
      << relative_commit_date(today, QStringLiteral("en")).toStdString();
  EXPECT_TRUE(relative_commit_date(yesterday, QStringLiteral("en")).contains(QStringLiteral("yesterday"), Qt::CaseInsensitive));
  EXPECT_TRUE(relative_commit_date(today, QStringLiteral("zh")).contains(QStringLiteral("今天")));
  EXPECT_TRUE(relative_commit_date(yesterday, QStringLiteral("de")).contains(QStringLiteral("gestern"), Qt::CaseInsensitive));
  // Older dates are a short date with the time, in the local time zone.
  const QString old = relative_commit_date(QStringLiteral("2020-03-04 05:06:07 +0000"), QStringLiteral("en"));
  EXPECT_TRUE(old.contains(QStringLiteral("20"))) << old.toStdString();
  EXPECT_FALSE(old.contains(QStringLiteral("today"), Qt::CaseInsensitive));
}

TEST(RelativeCommitDate, AnythingElseComesBackUnchanged) {
  for (const char* text : {"", "yesterday", "2024-05-01", "2024-05-01 09:30:00", "2024-13-01 09:30:00 +0800",
                           "2024-05-01 09:30:00 +08:00", "2024-05-01T09:30:00 +0800"}) {
    EXPECT_EQ(relative_commit_date(QString::fromUtf8(text), QStringLiteral("en")), QString::fromUtf8(text));
  }
}

QJsonObject monitor(const QString& id, const QString& path, const QString& branch,
                    const QString& date = QString()) {
  QJsonObject m{{"id", id}, {"name", QDir(path).dirName()}, {"path", path}, {"remote", "origin"},
                {"branch_name", branch}, {"branch", "origin/" + branch}, {"paused", false},
                {"status", ""}, {"loading", false}, {"pinned", false},
                {"pin_order", QJsonValue(qint64(9223372036854775807LL))}};
  if (!date.isEmpty()) m.insert("latest_commit", QJsonObject{{"date", date}, {"message", "m"}});
  return m;
}

QStringList ids_of(const std::vector<QJsonObject>& groups) {
  QStringList ids;
  for (const QJsonObject& group : groups) ids.append(group.value("id").toString());
  return ids;
}

TEST(RepositoryGroups, MonitorsOfOneFolderFormOneGroupThroughSymbolicLinks) {
  bb::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "repo");
  std::filesystem::create_directory_symlink(dir.path() / "repo", dir.path() / "link");
  const QString real = QString::fromStdString((dir.path() / "repo").string());
  const QString link = QString::fromStdString((dir.path() / "link").string());
  QJsonObject main_branch = monitor("m1", real, "main", "2024-05-01 09:30:00 +0800");
  QJsonObject feature = monitor("m2", link, "feature", "2024-05-02 09:30:00 +0800");
  main_branch.insert("paused", true);
  feature.insert("loading", true);
  feature.insert("status", "仓库已改写");
  const QJsonObject other = monitor("m3", "/nowhere/else", "main");

  std::vector<QJsonObject> groups = repository_groups(QJsonArray{main_branch, feature, other}, QString());
  ASSERT_EQ(groups.size(), 2u);
  const QJsonObject& group = groups[0];
  // The newer latest commit leads the members and gives the group its record.
  EXPECT_EQ(group.value("id").toString(), "m2");
  EXPECT_EQ(group.value("all_branches").toString(), "origin/feature  ·  origin/main");
  EXPECT_FALSE(group.value("paused").toBool()) << "paused only when every member is";
  EXPECT_TRUE(group.value("loading").toBool());
  EXPECT_EQ(group.value("status").toString(), "仓库已改写");
  EXPECT_EQ(group.value("members").toArray().size(), 2);
  // The expanded member gives the record.
  EXPECT_EQ(repository_groups(QJsonArray{main_branch, feature}, "m1")[0].value("id").toString(), "m1");

  feature.insert("paused", true);
  EXPECT_TRUE(repository_groups(QJsonArray{main_branch, feature}, QString())[0].value("paused").toBool());
}

TEST(RepositoryGroups, PinnedFirstByPinOrderThenNewestThenName) {
  QJsonObject a = monitor("a", "/r/alpha", "main", "2024-01-01 00:00:00 +0000");
  QJsonObject b = monitor("b", "/r/beta", "main", "2024-03-01 00:00:00 +0000");
  QJsonObject c = monitor("c", "/r/gamma", "main");
  QJsonObject d = monitor("d", "/r/delta", "main");
  QJsonObject e = monitor("e", "/r/epsilon", "main", "2023-01-01 00:00:00 +0000");
  c.insert("pinned", true);
  c.insert("pin_order", 1);
  e.insert("pinned", true);
  e.insert("pin_order", 0);
  EXPECT_EQ(ids_of(repository_groups(QJsonArray{a, b, c, d, e}, QString())),
            (QStringList{"e", "c", "b", "a", "d"}));
  // Branch names compare numerically among equal dates.
  const QJsonObject v10 = monitor("v10", "/r/x", "v10");
  const QJsonObject v9 = monitor("v9", "/r/x", "v9");
  EXPECT_EQ(repository_groups(QJsonArray{v10, v9}, QString())[0].value("all_branches").toString(),
            "origin/v9  ·  origin/v10");
}

TEST(ShownCommitTexts, TheListLaysOutOnlyTheBeginningOfHugeCommitTexts) {
  // A subject, a body and an author of 100,000 characters each, as a generated commit may have.
  // The subject and the body are words, which the history lays out as they come: what it shows of
  // them is the bounded beginning itself. The author is one unbreakable word.
  const QString huge(100000, u'w');
  QString words;
  while (words.size() < huge.size()) words += "word ";
  const QJsonObject long_subject{{"id", "1"},  {"author", huge}, {"date", "2024-05-01 09:30:00 +0800"},
                                 {"message", words + "\n\nbody"}, {"branches", QJsonArray()}};
  const QJsonObject long_body{{"id", "2"}, {"author", "Ada"}, {"date", "2024-05-01 09:00:00 +0800"},
                              {"message", "Subject\n\n" + words}, {"branches", QJsonArray()}};
  QJsonObject watched = monitor("m1", "/nowhere/repo", "main");
  watched.insert("latest_commit", long_subject);
  watched.insert("repository_history", QJsonArray{long_subject, long_body});
  testing::PageHost host;
  host.render(QJsonObject{{"monitors", QJsonArray{watched}},
                          {"settings", QJsonObject{{"history_limit", 10}, {"language", "en"}}}});

  auto texts_of = [&](const QString& name) {
    QStringList texts;
    for (QLabel* label : host.list.findChildren<QLabel*>(name)) texts << label->text();
    return texts;
  };
  const QString cut_subject = words.left(kShownMessageCharacters) + "…";
  EXPECT_EQ(texts_of("latest_summary"), QStringList{cut_subject});
  EXPECT_EQ(texts_of("commit_author"), QStringList{QString(kShownAuthorCharacters, u'w') + "…"});
  for (QWidget* widget : host.list.findChildren<QWidget*>()) {
    EXPECT_LT(widget->toolTip().size(), 2 * kShownMessageCharacters) << widget->objectName().toStdString();
  }

  host.list.show_monitor("m1");
  host.list.draw();
  EXPECT_EQ(texts_of("history_summary"), (QStringList{cut_subject, "Subject"}));
  EXPECT_EQ(texts_of("history_body"),
            QStringList{words.left(kShownMessageCharacters - QString("Subject\n\n").size()) + "…"});
  for (const QString& author : texts_of("commit_author")) {
    EXPECT_LE(author.size(), kShownAuthorCharacters + 1) << "the history's authors are cut as well";
  }
}

}  // namespace
}  // namespace bb::desktop
