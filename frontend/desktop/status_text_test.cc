/*
 * Checks the composed title, tooltip and accessible text against small view models. Two builders
 * supply a complete view and a latest commit, and each test then changes just the entries it is
 * about. Title tests run in a fixture that fixes the time zone, because titles show local time.
 * Translated state texts are looked up through the catalog on the expected side too.
 */
#include "frontend/desktop/status_text.h"

#include <QJsonArray>
#include <QTextDocument>

#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "frontend/desktop/catalog.h"

namespace bb::desktop {
namespace {

// With `with_fields` false the `menu_bar_fields` entry is left out altogether, rather than being
// present and empty.
QJsonObject view_with(QJsonObject latest, QJsonObject fields, bool with_fields = true) {
  QJsonObject settings{{"show_latest_commit", true}};
  if (with_fields) settings.insert("menu_bar_fields", fields);
  return {{"latest_update", latest}, {"settings", settings}, {"status_icon", "idle"},
          {"unread_count", 0}};
}

// The view built around this has no monitors, so "m1" finds nothing and the branch shown comes
// from `branch`, without its "origin/" prefix.
QJsonObject latest(const QString& name, const QString& branch) {
  return {{"monitor_id", "m1"}, {"name", name},  {"branch", branch},
          {"author", "Ada"},    {"email", "a@x"}, {"date", "2024-05-01 09:30:00 +0000"}};
}

class StatusTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample commit is at 09:30 +0000, so its local time reads 09:30 on any machine only under
    // UTC. `tzset` makes the C library take up the new value.
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

TEST_F(StatusTitle, ComposesLinesAsTheFieldsSay) {
  const QJsonObject all{{"repository", true}, {"branch", true}, {"author", true},
                        {"time", true},       {"short_branch", false}};
  struct Case {
    const char* what;
    QJsonObject view;
    QString expected;
  };
  QJsonObject only_name = all;
  only_name["branch"] = false;
  only_name["author"] = false;
  only_name["time"] = false;
  QJsonObject short_branch = all;
  short_branch["short_branch"] = true;
  // The text does not match the commit date pattern, so the title must drop the time and keep the
  // author.
  QJsonObject bad_date = latest("app", "origin/main");
  bad_date["date"] = "yesterday";
  QJsonObject no_author = latest("app", "origin/main");
  no_author["author"] = "";
  // The cut names follow from `truncate_middle`, where the ellipsis takes one place. A limit of 30
  // leaves 14 characters in front and 15 behind; the name limit of 22 leaves 10 and 11.
  const Case cases[] = {
      {"two lines", view_with(latest("app", "origin/main"), all), "app · main\nAda · 09:30"},
      {"31-character branch: the repository moves to line two",
       view_with(latest("app", "origin/" + QString("b").repeated(31)), all),
       QString("b").repeated(14) + "…" + QString("b").repeated(15) + "\napp · Ada · 09:30"},
      {"30-character name", view_with(latest("abcdefghijklmnopqrstuvwxyz0123", "origin/main"), only_name),
       "abcdefghij…tuvwxyz0123"},
      {"short branch of three components",
       view_with(latest("app", "origin/team/feature/login"), short_branch), "app · login\nAda · 09:30"},
      {"no field flags at all: every field on",
       view_with(latest("app", "origin/team/x"), {}, false), "app · x\nAda · 09:30"},
      {"unparsable date leaves the time out", view_with(bad_date, all), "app · main\nAda"},
      {"empty author", view_with(no_author, all), "app · main\n09:30"},
  };
  for (const Case& c : cases) EXPECT_EQ(compose_title(c.view), c.expected) << c.what;
}

TEST_F(StatusTitle, EmptyWithoutLatestSettingsOrTheSwitch) {
  // No field flags means every field is on, so an empty title can only come from the part each
  // variant lacks.
  QJsonObject view = view_with(latest("app", "origin/main"), {});
  QJsonObject switched_off = view;
  // `toObject` returns a copy, so the changed settings have to be stored back into the view.
  QJsonObject settings = view["settings"].toObject();
  settings["show_latest_commit"] = false;
  switched_off["settings"] = settings;
  QJsonObject no_settings = view;
  no_settings.remove("settings");
  QJsonObject no_latest = view;
  no_latest["latest_update"] = QJsonValue::Null;
  for (const QJsonObject& v : {switched_off, no_settings, no_latest, QJsonObject()}) {
    EXPECT_EQ(compose_title(v), "");
  }
}

TEST_F(StatusTitle, BranchNameComesFromTheMonitor) {
  // Author and time are off to leave a single line; the monitor's "release" must replace "main" in
  // it.
  QJsonObject view = view_with(latest("app", "origin/main"), {{"author", false}, {"time", false}});
  view["monitors"] = QJsonArray{QJsonObject{{"id", "m1"}, {"branch_name", "release"}}};
  EXPECT_EQ(compose_title(view), "app · release");
}

TEST(StatusTooltip, LatestCommitThenTheStateText) {
  QJsonObject view = view_with(latest("app", "origin/main"), {});
  view["status_icon"] = "unread";
  view["unread_count"] = 3;
  const QString unread = BBLL("%lu 条未读提交").replace("%lu", "3");
  // Unlike the title, the tooltip keeps the "origin/" prefix and the date as it was received.
  EXPECT_EQ(compose_tooltip(view), "app / origin/main\nAda\n2024-05-01 09:30:00 +0000\n" + unread);
  EXPECT_EQ(compose_accessible_text(view), bb::desktop::fill(BBLL("%@，%@"), {compose_tooltip(view), unread}));

  // An unknown state reads as idle, and without a latest commit the program's name takes the place
  // of the commit lines.
  EXPECT_EQ(compose_tooltip({{"status_icon", "sleeping"}}), "Brookbell\n" + BBLL("监控中"));
  EXPECT_EQ(compose_tooltip({{"status_icon", "checking"}}), "Brookbell\n" + BBLL("正在检查更新"));
  // A number is not a string, so it is treated like a missing state.
  EXPECT_EQ(icon_state_of({{"status_icon", 7}}), "idle");
}

TEST(StatusTooltip, HostileTextsStayPlainAndBounded) {
  // A branch that reads as HTML, a huge author and a name with line breaks.
  QJsonObject hostile = latest("app\n<b>two</b>", "origin/<h1>big");
  hostile["author"] = QString("x").repeated(10000);
  const QString tooltip = compose_tooltip(view_with(hostile, {}));
  const QStringList lines = tooltip.split(u'\n');
  // Four lines are repository with branch, author, date and state; the line break inside the name
  // must have become a space. The assertion stops the test here on failure, before `lines[0]` is
  // read.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "app <b>two</b> / origin/<h1>big");
  // The longest line holds two fields of at most 80 characters and the three of " / ", so 163.
  for (const QString& line : lines) EXPECT_LE(line.size(), 2 * kTooltipFieldLength + 3) << line.toStdString();

  // What the tray gets: as it is for StatusNotifierItem hosts; for XEmbed rich text that Qt
  // shows as exactly the plain text, line breaks included.
  EXPECT_EQ(tray_tooltip_text(tooltip, true), tooltip);
  const QString rich = tray_tooltip_text(tooltip, false);
  QTextDocument shown;
  shown.setHtml(rich);
  EXPECT_EQ(shown.toPlainText().replace(QChar::LineSeparator, u'\n'), tooltip);
  // A real heading would appear as a tag in the document's HTML; escaped text does not.
  EXPECT_EQ(shown.toHtml().count("<h1"), 0);
}

}  // namespace
}  // namespace bb::desktop
