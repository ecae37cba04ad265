// The list page built from recorded view models: cards per repository, expanding into history,
// branch chips, forge links, the actions menu with its confirmation, keyboard use, scroll
// positions across renders, and status texts and long texts shown whole or cut with "…".
#include "frontend/desktop/list_page.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <unicode/simpletz.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "frontend/desktop/list_helpers.h"
#include "frontend/desktop/monitor_card.h"
#include "frontend/desktop/page_test_host.h"

namespace bb::desktop {
namespace {

using testing::PageHost;
using testing::read_json_file;

// QDesktopServices hands a link to a slot it finds by name on a QObject, so this needs Q_OBJECT
// and a real slot. That is also why the .moc file is included at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

// The id is `i` in hexadecimal, padded on the left with "a" to the 40 digits of a commit hash: 1
// gives 39 times "a" and then "1", 10 gives 40 times "a". The timestamp grows with `i`, while the
// date text is the same for every commit.
QJsonObject commit(int i, const QJsonArray& branches, const QString& web_url = QString()) {
  QJsonObject c{{"id", QString("%1").arg(i, 40, 16, QLatin1Char('a'))},
                {"author", "Ada Lovelace"},
                {"email", "ada@example.com"},
                {"timestamp", 1700000000 + i},
                {"date", "2024-05-01 09:30:00 +0800"},
                {"message", QString("Change %1\n\nWhy it was made, at some length so it wraps.\n").arg(i)},
                {"branches", branches}};
  // Without a link the key is left out, rather than sent as an empty string.
  if (!web_url.isEmpty()) c.insert("web_url", web_url);
  return c;
}

// The recorded view: one repository watched on two branches (m1 main, m2 feature).
QJsonObject recorded_view() { return read_json_file("two_branches_view.json"); }

// `value()` and `toObject()` return copies, so the changed monitor has to be put back into the
// array and the array back into the view, or the change would be lost. The caller's view stays as
// it was. `index` must name an existing monitor.
QJsonObject with_monitor_field(QJsonObject view, int index, const QString& key, const QJsonValue& value) {
  QJsonArray monitors = view.value("monitors").toArray();
  QJsonObject m = monitors.at(index).toObject();
  m.insert(key, value);
  monitors.replace(index, m);
  view.insert("monitors", monitors);
  return view;
}

// A view without settings gets an object holding just this key; otherwise the other settings are
// kept.
QJsonObject with_setting(QJsonObject view, const QString& key, const QJsonValue& value) {
  QJsonObject settings = view.value("settings").toObject();
  settings.insert(key, value);
  view.insert("settings", settings);
  return view;
}

// Collects label texts in the order of the object tree, at any depth below `root`. Visibility is
// asked relative to `root`, so labels count even while the window itself is hidden, but labels
// hidden within `root` do not.
QStringList texts_of(const QWidget& root, const QString& name) {
  QStringList texts;
  for (const QLabel* label : root.findChildren<QLabel*>(name)) {
    if (label->isVisibleTo(&root)) texts.append(label->text());
  }
  return texts;
}

// GoogleTest builds a new fixture for each test, so the messages the host recorded and the
// expanded card do not carry over from one test to the next.
class ListPageTest : public ::testing::Test {
 protected:
  // Uses EXPECT because the ASSERT macros cannot be used in a function that returns a value; it
  // returns null when there is no card. Call it again after anything that redraws: a card whose
  // inputs changed is replaced, and the earlier pointer is then stale.
  MonitorCard* only_card() {
    const QList<MonitorCard*> cards = host_.list.cards();
    EXPECT_EQ(cards.size(), 1);
    return cards.isEmpty() ? nullptr : cards.front();
  }

  PageHost host_;
};

TEST_F(ListPageTest, OneCardPerRepositoryExpandsIntoItsHistoryAcrossBranches) {
  // Stops here when the recording gave no data, before the later checks fail for less obvious
  // reasons.
  ASSERT_FALSE(recorded_view().isEmpty());
  host_.render(recorded_view());
  MonitorCard* card = only_card();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(texts_of(*card, "repository_name"), QStringList{"clone"});
  // Both commits carry the same second; git lists the first commit first on both branches.
  EXPECT_EQ(texts_of(*card, "latest_summary"), (QStringList{"First commit", "First commit"}));
  EXPECT_EQ(texts_of(*card, "repository_branch"), (QStringList{"feature", "main"}));
  // 244 for a collapsed card with two branches and no status line.
  EXPECT_EQ(card->card_height(), 100 * 2 + 44);
  EXPECT_TRUE(card->toggle_button()->accessibleName().contains("展开"));
  EXPECT_EQ(card->actions()->accessibleName(), "clone的操作");
  EXPECT_EQ(card->pin_button()->accessibleName(), "clone · 固定");

  // The click lands inside the large toggle area, away from the pin button and the menu, which
  // have clicks of their own.
  QTest::mouseClick(card->toggle_button(), Qt::LeftButton, {}, QPoint(200, 60));
  std::vector<QJsonObject> requests = host_.sent_of("history");
  ASSERT_EQ(requests.size(), 2u) << "one history request per branch of the repository";
  EXPECT_EQ(requests[0].value("id").toString(), "m1");
  EXPECT_EQ(requests[1].value("id").toString(), "m2");
  EXPECT_EQ(host_.list.expanded_id(), card->id());

  // Expanding is one of the inputs a card is built from, so the click replaced the card and the
  // pointer has to be fetched again.
  card = only_card();
  ASSERT_NE(card->history_scroll(), nullptr);
  EXPECT_EQ(texts_of(*card, "history_summary"), (QStringList{"First commit", "Feature work"}));
  EXPECT_EQ(texts_of(*card, "history_body"), QStringList{"Body line one"});
  // The first commit is on both branches, the second on one.
  EXPECT_EQ(texts_of(*card, "repository_branch"), (QStringList{"main", "feature", "feature"}));
  EXPECT_TRUE(card->toggle_button()->accessibleName().contains("收起"));

  // "收起历史" collapses it again.
  QAbstractButton* collapse = nullptr;
  // The button is looked up by its visible text, so this depends on the language of the recorded
  // view.
  for (QAbstractButton* button : card->findChildren<QAbstractButton*>()) {
    if (button->text() == "收起历史") collapse = button;
  }
  ASSERT_NE(collapse, nullptr);
  QTest::mouseClick(collapse, Qt::LeftButton);
  EXPECT_TRUE(host_.list.expanded_id().isEmpty());
  EXPECT_EQ(only_card()->history_scroll(), nullptr);
}

TEST_F(ListPageTest, HistoryShowsTheSettingsCountWithinLimitsAndChipsWrapInsideTheCard) {
  QJsonArray ten;
  for (int i = 0; i < 10; ++i) ten.append(QJsonObject{{"remote", "origin"}, {"branch", QString("release/branch-%1").arg(i)}});
  QJsonArray history;
  // Only the first commit carries all ten branches; the other eleven have one chip each.
  for (int i = 0; i < 12; ++i) history.append(commit(i, i == 0 ? ten : QJsonArray{ten[0]}));
  QJsonObject view = with_monitor_field(recorded_view(), 0, "repository_history", history);
  view = with_setting(view, "history_limit", 3);
  host_.render(view);
  // `show_monitor` only records the choice and asks for the history, so the page needs a `draw()`
  // before the expanded card exists.
  host_.list.show_monitor("m1");
  host_.list.draw();
  MonitorCard* card = only_card();
  ASSERT_NE(card->history_scroll(), nullptr);
  EXPECT_EQ(texts_of(*card, "history_summary").size(), 10) << "a limit outside 5 to 20 shows 10";

  // The chips of the first commit take several rows, all within 310 points from x 36.
  QWidget* timeline = card->history_scroll()->widget();
  QList<QLabel*> chips;
  for (QLabel* label : timeline->findChildren<QLabel*>("repository_branch")) {
    // Stops at ten because the following commits have a "release/" chip too; the first commit's
    // chips come first in the object tree.
    if (label->text().startsWith("release/") && chips.size() < 10) chips.append(label);
  }
  ASSERT_EQ(chips.size(), 10);
  QSet<int> rows;
  for (const QLabel* chip : chips) {
    rows.insert(chip->y());
    EXPECT_GE(chip->x(), 36 + 20);
    // `right()` of a QRect is x + width - 1, so the 1 is added back to get the true edge. A chip
    // may therefore reach from x 56 to x 346.
    EXPECT_LE(chip->geometry().right() + 1, 36 + 310) << chip->text().toStdString();
    // The chip's position is relative to its parent in the scrolled timeline, so it is mapped to
    // the card before comparing. This catches chips that wrap correctly but fall below the card's
    // edge.
    const QRect in_card(chip->mapTo(card, QPoint(0, 0)), chip->size());
    EXPECT_TRUE(card->rect().contains(in_card)) << chip->text().toStdString();
  }
  // Chips in one row share their y, so the number of distinct values is the number of rows.
  EXPECT_GE(rows.size(), 3);

  // 20 is within the limits, so all 12 commits show.
  host_.render(with_setting(view, "history_limit", 20));
  EXPECT_EQ(texts_of(*only_card(), "history_summary").size(), 12);
}

TEST_F(ListPageTest, OnlySafeLinksGetAGlobeAndClickingItOpensTheBrowserWithoutExpanding) {
  UrlCatcher catcher;
  // The handler applies to the whole process: https links go to the catcher instead of a real
  // browser until it is unset at the end of the test.
  QDesktopServices::setUrlHandler("https", &catcher, "open");
  const QString good = "https://github.com/owner/repo/commit/865c97d1f7d31e8e31d787f9b07d66daf563ce69";
  QJsonObject view = recorded_view();
  QJsonObject latest = view.value("monitors").toArray().at(0).toObject().value("latest_commit").toObject();
  latest.insert("web_url", good);
  view = with_monitor_field(view, 0, "latest_commit", latest);
  // Plain http, a user name in the address and an explicit port each lose the globe. The first
  // branch keeps its good link throughout, so exactly one button must remain, and it must be the
  // good one.
  for (const char* bad : {"http://github.com/o/r/commit/1", "https://u@github.com/o/r", "https://github.com:8443/o/r"}) {
    QJsonObject other = latest;
    other.insert("web_url", bad);
    view = with_monitor_field(view, 1, "latest_commit", other);
    host_.render(view);
    const QList<CommitLinkButton*> links = only_card()->findChildren<CommitLinkButton*>();
    ASSERT_EQ(links.size(), 1) << bad;
    EXPECT_EQ(links[0]->web_url(), good);
  }
  CommitLinkButton* link = only_card()->findChildren<CommitLinkButton*>().front();
  EXPECT_EQ(link->accessibleName(), "在浏览器中查看提交");
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(good)});
  // The link lies on the card, so its click must not also reach the toggle, which would expand the
  // card and request the history.
  EXPECT_TRUE(host_.list.expanded_id().isEmpty());
  EXPECT_TRUE(host_.sent_of("history").empty());
  QDesktopServices::unsetUrlHandler("https");
}

// Finds the entry by its data, not by its title, because titles change with the state: the "pause"
// entry reads "暂停" or "恢复". Pass an action that the menu has, as the callers trigger the result
// directly.
QAction* menu_item(MonitorCard* card, const QString& action) {
  for (QAction* item : card->actions()->menu()->actions()) {
    if (item->data().toString() == action) return item;
  }
  return nullptr;
}

// The dialog may appear only once the event loop has run, so it is waited for. A box that was just
// closed can still be a child of the window for a moment; the visibility check keeps the wait
// going instead of returning that one.
QMessageBox* confirmation(QWidget& window) {
  QMessageBox* box = nullptr;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    box = window.findChild<QMessageBox*>("remove_confirmation");
    return box != nullptr && box->isVisible();
  }));
  return box;
}

// Returns right after the click, since closing the box may destroy the buttons being looped over.
// A missing button is recorded as a failure and the test goes on.
void click_box_button(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == text) {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

TEST_F(ListPageTest, ActionsMenuEditsPinsPausesAndRemovesOnlyAfterConfirmation) {
  host_.render(recorded_view());
  MonitorCard* card = only_card();
  const QString id = card->id();
  QStringList titles;
  for (QAction* item : card->actions()->menu()->actions()) titles.append(item->text());
  EXPECT_EQ(titles, (QStringList{"编辑…", "固定", "暂停", "移除…"}));

  menu_item(card, "remove")->trigger();
  QMessageBox* box = confirmation(host_.window);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "移除这项监控？");
  EXPECT_EQ(box->informativeText(), "只停止监控，不会删除本地仓库。");
  click_box_button(box, "取消");
  // Lets pending events run first, so that a removal sent late would still be noticed by the next
  // check.
  QTest::qWait(0);
  EXPECT_TRUE(host_.sent_of("remove_monitor").empty());

  menu_item(card, "remove")->trigger();
  box = confirmation(host_.window);
  ASSERT_NE(box, nullptr);
  click_box_button(box, "移除");
  // The card is both monitors of the repository: each action reaches both.
  const auto ids_sent = [&](const char* type) {
    QStringList ids;
    for (const QJsonObject& message : host_.sent_of(type)) ids << message.value("id").toString();
    // Sorted so that the comparison does not depend on the sending order; the order is checked
    // separately below.
    ids.sort();
    return ids;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return !host_.sent_of("remove_monitor").empty(); }));
  EXPECT_EQ(ids_sent("remove_monitor"), (QStringList{"m1", "m2"}));
  // The monitor that gives the card its id is sent first.
  EXPECT_EQ(host_.sent_of("remove_monitor")[0].value("id").toString(), id);

  menu_item(card, "pause")->trigger();
  EXPECT_EQ(ids_sent("toggle_pause"), (QStringList{"m1", "m2"}));
  // Monitors of one folder share their pin: one toggle each time.
  menu_item(card, "pin")->trigger();
  QTest::mouseClick(card->pin_button(), Qt::LeftButton);
  // One from the menu and one from the button. Had each been sent for both monitors, there would
  // be four.
  EXPECT_EQ(host_.sent_of("toggle_pin").size(), 2u);
  EXPECT_TRUE(host_.list.expanded_id().isEmpty()) << "the pin button does not toggle the card";

  menu_item(card, "edit")->trigger();
  EXPECT_TRUE(host_.form_open);
  EXPECT_EQ(host_.form.form_path(), "/tmp/vmrec/clone");
}

TEST_F(ListPageTest, BadgesFollowTheGroupsPausedAndStatus) {
  QJsonObject view = with_monitor_field(recorded_view(), 0, "paused", true);
  host_.render(view);
  // The paused badge needs every monitor of the card to be paused.
  EXPECT_TRUE(texts_of(*only_card(), "status_badge").isEmpty()) << "one of two paused";
  view = with_monitor_field(view, 1, "paused", true);
  host_.render(view);
  EXPECT_EQ(texts_of(*only_card(), "status_badge"), QStringList{"已暂停"});
  EXPECT_EQ(texts_of(*only_card(), "status_badge").size(), 1);
  QStringList titles;
  for (QAction* item : only_card()->actions()->menu()->actions()) titles.append(item->text());
  EXPECT_EQ(titles[2], "恢复");

  // Unpausing the first monitor takes the paused badge away, so the badge of the second monitor's
  // status can show, although that monitor is still paused.
  view = with_monitor_field(with_monitor_field(view, 0, "paused", false), 1, "status", "远端历史已改写，已重新建立基线");
  host_.render(view);
  EXPECT_EQ(texts_of(*only_card(), "status_badge"), QStringList{"已改写"});
  EXPECT_EQ(texts_of(*only_card(), "status_text"), QStringList{"远端历史已改写，已重新建立基线"});
  // The status line adds 24 to the 244 of the same card without one, which makes 268.
  EXPECT_EQ(only_card()->card_height(), 100 * 2 + 44 + 24);
  view = with_monitor_field(view, 1, "status", "无法连接远端");
  host_.render(view);
  EXPECT_EQ(texts_of(*only_card(), "status_badge"), QStringList{"异常"});
}

TEST_F(ListPageTest, AListTallerThanTheScreenScrollsAndKeepsItsAddButtonOnScreen) {
  const QJsonObject view = recorded_view();
  const QJsonObject first = view.value("monitors").toArray().at(0).toObject();
  QJsonArray monitors;
  for (int i = 0; i < 30; ++i) {
    QJsonObject m = first;
    // Each copy gets its own id, name and path, so that it counts as a separate repository.
    // Otherwise the copies would not become thirty cards.
    m.insert("id", QString("m%1").arg(i + 1));
    m.insert("name", QString("repository-%1").arg(i));
    m.insert("path", QString("/tmp/repository-%1").arg(i));
    monitors.append(m);
  }
  QJsonObject tall = view;
  tall.insert("monitors", monitors);
  host_.render(tall);
  ASSERT_EQ(host_.list.cards().size(), 30);
  // A room of 0 stands for an unknown screen, where the height is not limited and the next check
  // would mean nothing.
  ASSERT_GT(host_.page_room(), 0);
  EXPECT_LE(host_.page_height, host_.page_room());
  QAbstractButton* add = host_.list.findChild<QAbstractButton*>("add_monitor");
  ASSERT_NE(add, nullptr);
  EXPECT_LE(add->geometry().bottom(), host_.page_height);
  QScrollBar* bar = host_.list.findChild<QScrollBar*>("monitor_list_scroll_bar");
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisibleTo(&host_.list));
  const QWidget* last_card = host_.list.cards().back();
  // Scrolled to the end, the last card must end above the add button; otherwise its lower part
  // could never be seen.
  bar->setValue(bar->maximum());
  const QPoint last_card_bottom = last_card->mapTo(&host_.list, QPoint(0, last_card->height()));
  EXPECT_LE(last_card_bottom.y(), add->geometry().top());

  // A list that fits shows no bar and grows as designed.
  host_.render(recorded_view());
  EXPECT_FALSE(bar->isVisibleTo(&host_.list));
}

TEST(HeightThatFits, GrowsWithTheContentUntilTheRoomIsFull) {
  struct Case {
    int content, chrome, minimum, room, shown;
  };
  // With a room of 736, 736 - 97 leaves 639, which caps 5000 but not 400. A room of 236 leaves
  // 139, so the minimum of 310 wins. A room of 36 leaves less than nothing, but the content of 200
  // is smaller than the minimum and is used as it is.
  for (const Case& c : {Case{400, 97, 310, 736, 400},     // fits
                        Case{5000, 97, 310, 736, 639},    // the room less the chrome
                        Case{5000, 97, 310, 236, 310},    // very little room keeps the minimum
                        Case{200, 97, 310, 36, 200},      // never more than the content
                        Case{5000, 97, 310, 0, 5000}}) {  // no screen known
    EXPECT_EQ(height_that_fits(c.content, c.chrome, c.minimum, c.room), c.shown) << c.content << " " << c.room;
  }
}

TEST_F(ListPageTest, EmptyStateErrorLineAndAddButton) {
  QJsonObject view = recorded_view();
  view.insert("monitors", QJsonArray());
  view.insert("error", "找不到可用的 Git，请安装 Git 后重新打开应用。");
  host_.render(view);
  EXPECT_TRUE(host_.list.cards().isEmpty());
  EXPECT_EQ(texts_of(host_.list, "empty_state"), QStringList{"添加仓库，监控远端分支的新提交"});
  EXPECT_EQ(texts_of(host_.list, "list_error"), QStringList{"找不到可用的 Git，请安装 Git 后重新打开应用。"});
  // 407 in all, although the error line shows as well. These are the 310 and the 97 (49 + 48) that
  // the height cases above use as minimum and chrome.
  EXPECT_EQ(host_.page_height, 310 + 49 + 48);
  QAbstractButton* add = host_.list.findChild<QAbstractButton*>("add_monitor");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->text(), "＋ 添加监控");
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(host_.form_open);
}

TEST_F(ListPageTest, KeyboardExpandsCardsAndEscapeClosesThePanel) {
  // Keyboard focus and Tab only work as they do for a user in an active window, so the test waits
  // for activation first.
  QApplication::setActiveWindow(&host_.window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host_.window));
  host_.render(recorded_view());
  MonitorCard* card = only_card();
  card->toggle_button()->setFocus();
  QTest::keyClick(card->toggle_button(), Qt::Key_Space);
  EXPECT_EQ(host_.list.expanded_id(), card->id());
  card = only_card();
  QTest::keyClick(card->toggle_button(), Qt::Key_Return);
  // Space acts at once, while the effect of Return may need the event loop, so this one is waited
  // for.
  EXPECT_TRUE(QTest::qWaitFor([&] { return host_.list.expanded_id().isEmpty(); }));
  // Tab moves from a card's toggle to its pin button and actions menu.
  card = only_card();
  card->toggle_button()->setFocus();
  QTest::keyClick(card->toggle_button(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), card->pin_button());
  QTest::keyClick(card->pin_button(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), card->actions());
  // Sent to a button deep inside a card: Qt passes a key that a widget ignores on to its parents.
  QTest::keyClick(card->actions(), Qt::Key_Escape);
  EXPECT_FALSE(host_.visible);

  // Return on the focused add button opens the form, as Space does.
  QWidget* add = host_.list.findChild<QWidget*>("add_monitor");
  add->setFocus(Qt::TabFocusReason);
  // Sent to whatever holds the focus, not to `add` directly, so that the test also fails when the
  // focus went elsewhere.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_TRUE(host_.form_open);
}

TEST_F(ListPageTest, HistoryKeepsItsScrollPositionAcrossRendersAndStartsAtTopWhenOpened) {
  QJsonArray history;
  for (int i = 0; i < 20; ++i) history.append(commit(i, QJsonArray{QJsonObject{{"remote", "origin"}, {"branch", "main"}}}));
  QJsonObject view = with_setting(with_monitor_field(recorded_view(), 0, "repository_history", history), "history_limit", 20);
  host_.render(view);
  host_.list.show_monitor("m1");
  host_.list.draw();
  QScrollBar* bar = only_card()->history_scroll()->verticalScrollBar();
  // A scroll bar clamps its value to the maximum. With a shorter history the 300 below would not
  // be reached and the later comparison would say nothing about keeping the position.
  ASSERT_GT(bar->maximum(), 300);
  bar->setValue(300);

  // A new commit arrives: the card is rebuilt, the position stays.
  history.insert(0, commit(99, QJsonArray{QJsonObject{{"remote", "origin"}, {"branch", "main"}}}));
  view = with_monitor_field(view, 0, "repository_history", history);
  host_.render(view);
  EXPECT_EQ(only_card()->history_scroll()->verticalScrollBar()->value(), 300);

  // Choosing the card through a notification starts at the top.
  host_.show_monitor("m1");
  EXPECT_EQ(only_card()->history_scroll()->verticalScrollBar()->value(), 0);
}

// Puts the process's local time (the C library's, which Qt reads, and ICU's) at a fixed offset
// from UTC, and restores the zone when it goes away.
class ScopedUtcOffset {
 public:
  // The offset at which the local time of day is `seconds` after midnight now.
  static int putting_now_at(int seconds) {
    // The seconds since midnight UTC.
    const qint64 now = QDateTime::currentSecsSinceEpoch() % 86400;
    // The difference can be negative and C++ keeps the sign in a remainder, so a day is added and
    // the remainder taken again, giving 0 to 86399.
    int offset = static_cast<int>(((seconds - now) % 86400 + 86400) % 86400);
    // Takes the shorter way round, so the result lies within twelve hours of UTC. For 22:00
    // (79200) at 01:00 UTC (3600) the difference is 75600, which becomes -10800: three hours
    // behind UTC it is 22:00 of the day before.
    return offset > 43200 ? offset - 86400 : offset;
  }

  explicit ScopedUtcOffset(int seconds) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    // POSIX counts the offset westwards.
    const int west = -seconds;
    const int size = std::abs(west);
    char spec[32];
    // Three and a half hours east, 12600 seconds, gives "XXX-03:30:00". The letters are there
    // because POSIX wants a zone name of at least three characters before the offset.
    std::snprintf(spec, sizeof spec, "XXX%c%02d:%02d:%02d", west < 0 ? '-' : '+', size / 3600, size / 60 % 60,
                  size % 60);
    setenv("TZ", spec, 1);
    // `setenv` only changes the environment; `tzset` makes the C library read it again.
    tzset();
    const std::string id = "Test/" + std::to_string(seconds);
    // ICU counts eastwards and in milliseconds, so the sign is not turned here. `adoptDefault`
    // takes ownership of the zone, so nothing deletes it.
    icu::TimeZone::adoptDefault(new icu::SimpleTimeZone(seconds * 1000, icu::UnicodeString::fromUTF8(id)));
  }
  ~ScopedUtcOffset() {
    if (previous_) {
      setenv("TZ", previous_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    // Must come after TZ is restored, because ICU detects the host's zone from the environment.
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
  }
  ScopedUtcOffset(const ScopedUtcOffset&) = delete;
  ScopedUtcOffset& operator=(const ScopedUtcOffset&) = delete;

 private:
  // Empty when TZ was not set. The destructor then removes the variable, because an empty TZ is
  // not the same as none.
  std::optional<std::string> previous_;
};

// The recorded view in English with both branches' latest commit at `time` (seconds since 1970).
QJsonObject view_with_latest_commit_at(qint64 time) {
  QJsonObject view = with_setting(recorded_view(), "language", "en");
  QJsonObject latest = view.value("monitors")[0].toObject().value("latest_commit").toObject();
  // Written in UTC with its offset, so the text names the same instant whichever local zone is in
  // force.
  latest.insert("date", QDateTime::fromSecsSinceEpoch(time, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss +0000"));
  view = with_monitor_field(view, 0, "latest_commit", latest);
  return with_monitor_field(view, 1, "latest_commit", latest);
}

TEST_F(ListPageTest, RelativeDatesFollowTheDayWhenShownAgainAndWhileShown) {
  // Fetches the card on each call, since a change of day replaces it.
  const auto dates = [&] { return texts_of(*only_card(), "commit_date").join(" | "); };
  const qint64 three_hours_ago = QDateTime::currentSecsSinceEpoch() - 3 * 3600;
  // Kept for both blocks: the second adds to it, so local time moves on by exactly the added
  // amount while the real clock hardly moves.
  const int evening = ScopedUtcOffset::putting_now_at(22 * 3600);
  {
    ScopedUtcOffset at_ten_pm(evening);
    // At 22:00 local time the commit is from 19:00 of the same day.
    host_.render(view_with_latest_commit_at(three_hours_ago));
    ASSERT_TRUE(dates().contains("today", Qt::CaseInsensitive)) << dates().toStdString();
    host_.window.hide();
  }
  {
    // Reopened three and a half hours later, after midnight: the commit was yesterday.
    ScopedUtcOffset at_half_past_one(evening + 3 * 3600 + 1800);
    // Nothing is rendered here: showing the window alone has to bring the dates up to date.
    host_.window.show();
    EXPECT_TRUE(dates().contains("yesterday", Qt::CaseInsensitive)) << dates().toStdString();
  }
  {
    // Left open over midnight.
    ScopedUtcOffset late(ScopedUtcOffset::putting_now_at(86400 - 2));
    host_.render(view_with_latest_commit_at(QDateTime::currentSecsSinceEpoch() - 60));
    ASSERT_TRUE(dates().contains("today", Qt::CaseInsensitive)) << dates().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dates().contains("yesterday", Qt::CaseInsensitive); }, 6000)) << dates().toStdString();
  }
}

// Every line `label` draws fits its width.
bool lines_fit(const QLabel& label) {
  const QFontMetrics metrics(label.font());
  const int flags = static_cast<int>(label.alignment()) | (label.wordWrap() ? Qt::TextWordWrap : 0);
  // The width is the label's, but the height is left practically open, so the result is what the
  // text really needs. A word that cannot be broken comes out wider than the label and fails the
  // check.
  const QRect needed = metrics.boundingRect(QRect(0, 0, label.width(), 100000), flags, label.text());
  return needed.width() <= label.width() && needed.height() <= label.height();
}

TEST_F(ListPageTest, StatusAndCommitTextsAreShownWholeOrEndInAnEllipsisWithinTheCard) {
  const QString token(10000, QLatin1Char('x'));
  const QString sentence = "The remote could not be reached: check the network and the remote's address, then try again.";
  QString very_long;
  for (int i = 0; i < 8; ++i) very_long += sentence + " ";
  struct Case {
    const char* where;
    QString status;
    QString subject;
    bool expanded;
    const char* label;
    bool whole;  // shown as it is, else cut with "…"
  };
  const Case cases[] = {
      {"a status of two lines, collapsed", sentence, "Subject", false, "status_text", true},
      {"a status too long for the card, collapsed", very_long, "Subject", false, "status_text", false},
      {"a status too long for the card, expanded", very_long, "Subject", true, "status_text", false},
      {"an unbreakable status, collapsed", token, "Subject", false, "status_text", false},
      {"an unbreakable subject in the history", "", token, true, "history_summary", false},
      {"an unbreakable body in the history", "", "Subject\n\n" + token, true, "history_body", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    QJsonArray history{commit(1, QJsonArray{QJsonObject{{"remote", "origin"}, {"branch", "main"}}})};
    QJsonObject entry = history[0].toObject();
    entry.insert("message", c.subject);
    history[0] = entry;
    QJsonObject view = with_monitor_field(recorded_view(), 0, "repository_history", history);
    view = with_monitor_field(view, 0, "status", c.status);
    // The page is shared by all cases, so each sets the expanded card anew; an empty id collapses
    // the one before.
    host_.list.show_monitor(c.expanded ? "m1" : "");
    host_.render(view);
    host_.list.draw();
    MonitorCard* card = only_card();
    ASSERT_NE(card, nullptr);
    QLabel* label = nullptr;
    for (QLabel* candidate : card->findChildren<QLabel*>(c.label)) {
      // Labels of this name that are hidden within the card are skipped, since their text is not
      // what the user sees.
      if (candidate->isVisibleTo(card)) label = candidate;
    }
    ASSERT_NE(label, nullptr);
    const QString shown = label->text();
    if (c.whole) {
      // Compared with the status, so `whole` can only be set for cases that look at the status
      // label.
      EXPECT_EQ(shown, c.status);
    } else {
      EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << shown.left(80).toStdString();
    }
    EXPECT_TRUE(lines_fit(*label)) << shown.left(80).toStdString();
    const QRect in_card(label->mapTo(card, QPoint(0, 0)), label->size());
    EXPECT_LE(in_card.bottom(), card->card_height()) << "the card grows with its status";
  }
}

TEST_F(ListPageTest, HoveringTheStatusBadgeShowsTheStatus) {
  // A status may quote a branch, and a branch may look like markup: it is shown as written.
  for (const QString& status : {QStringLiteral("无法连接远端"), QStringLiteral("<b>x</b> 无法连接远端")}) {
    SCOPED_TRACE(status.toStdString());
    host_.render(with_monitor_field(recorded_view(), 1, "status", status));
    MonitorCard* card = only_card();
    QLabel* badge = card->findChild<QLabel*>("status_badge");
    ASSERT_NE(badge, nullptr);
    // The hover goes to whatever lies under the pointer and takes the mouse there.
    const QPoint over_badge = badge->geometry().center();
    QWidget* hovered = card->childAt(over_badge);
    ASSERT_NE(hovered, nullptr);
    // The event carries the same point twice, in the receiving widget's coordinates and on the
    // screen, as a real hover would.
    QHelpEvent hover(QEvent::ToolTip, hovered->mapFrom(card, over_badge), card->mapToGlobal(over_badge));
    // Delivered before the call returns and without the usual hover delay, so the tooltip can be
    // checked at once.
    QApplication::sendEvent(hovered, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    QString read = QToolTip::text();
    // Qt draws a tooltip that looks like markup as rich text, so such a text is turned into what
    // the user reads. Unescaped, "<b>x</b>" would come back as "x" and differ from the status.
    if (Qt::mightBeRichText(read)) {
      QTextDocument document;
      document.setHtml(read);
      read = document.toPlainText();
    }
    EXPECT_EQ(read, status);
    // Otherwise the tooltip of this round could satisfy the visibility check of the next.
    QToolTip::hideText();
  }
}
}  // namespace
}  // namespace bb::desktop

#include "list_page_test.moc"
