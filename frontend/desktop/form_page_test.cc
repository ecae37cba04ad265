// The form on its own, answered by hand: validation and its message, the 200-entry author list and
// its search, Escape and Return, a save error shown in place with the controls back, the keyboard
// (keys go to the focused widget, as a keyboard's do), a screen too short for the whole form, and
// "&" in branch and author names.
#include "frontend/desktop/form_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "frontend/desktop/layout_helpers.h"
#include "frontend/desktop/page_test_host.h"

// Readable failures for Qt texts.
static void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace bb::desktop {
namespace {

using testing::PageHost;
using testing::read_json_file;

// Every test starts with the recorded view rendered, a form open for a new repository and a folder
// already chosen, so one list_branches request is waiting. It stays waiting until a test answers
// it, which lets tests look at the form before, during and after the listing.
class FormPageTest : public ::testing::Test {
 protected:
  FormPageTest() {
    host_.render(read_json_file("two_branches_view.json"));
    // An empty object opens the form for something new; the save request then carries a null id.
    host_.open_form(QJsonObject());
    host_.form.directory_chosen("/tmp/vmrec/clone");
  }

  // The recorded branch listing, answered to the pending request.
  void answer_branches(QJsonObject answer = read_json_file("branches_answer.json")) {
    // Token and path are read from the form at the moment of answering, so the answer fits the
    // request now pending. Both replace whatever the caller put under those keys, so a mismatched
    // answer has to go to branches_result() directly.
    answer.insert("token", host_.form.branch_token());
    answer.insert("path", host_.form.form_path());
    host_.form.branches_result(answer);
  }
  template <typename Widget = QAbstractButton>
  Widget* named(const QString& name) {
    // findChild matches class as well as name: a widget of another type under this name also gives
    // null. That is recorded as a failure and null is returned, as ASSERT cannot be used in a
    // function that returns a value.
    Widget* widget = host_.form.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }
  // The same label carries progress as well as errors: during a save it reads "正在保存…".
  QString error_line() { return named<QLabel>("form_error")->text(); }
  // Collected afresh on each call, because the boxes change with the search text and with each
  // listing. Call it again after such a change instead of keeping the list.
  QList<QCheckBox*> author_choices() {
    QList<QCheckBox*> choices;
    for (QCheckBox* check : named<QWidget>("ignored_author_choices")->findChildren<QCheckBox*>()) choices.append(check);
    return choices;
  }

  PageHost host_;
};

// Follows the save button through three stages: disabled while the listing is pending, enabled
// once it arrives with watched branches ticked, and disabled again when the last tick is gone.
TEST_F(FormPageTest, ExistingBranchesComeCheckedAndSavingNeedsOne) {
  ASSERT_EQ(host_.sent_of("list_branches").size(), 1u);
  EXPECT_EQ(host_.sent_of("list_branches")[0].value("path").toString(), "/tmp/vmrec/clone");
  EXPECT_FALSE(named("save_form")->isEnabled());
  answer_branches();
  QCheckBox* feature = named<QCheckBox>("branch_0");
  QCheckBox* main_branch = named<QCheckBox>("branch_1");
  EXPECT_EQ(feature->accessibleName(), "origin / feature");
  // The recorded view already watches both branches of this folder.
  EXPECT_TRUE(feature->isChecked());
  EXPECT_TRUE(main_branch->isChecked());
  EXPECT_TRUE(named("save_form")->isEnabled());
  // Two branches start ticked, so both clicks are needed to leave the choice empty and bring up
  // the message.
  feature->click();
  main_branch->click();
  EXPECT_EQ(error_line(), "请选择已读取的远端分支。");
  EXPECT_FALSE(named("save_form")->isEnabled());
  // Return does nothing while the form cannot be saved.
  QTest::keyClick(&host_.form, Qt::Key_Return);
  EXPECT_TRUE(host_.sent_of("save_monitor").empty());
}

// An answer counts when its token and its path both fit the pending request. The unchanged
// "reading" message is the sign that an answer was dropped.
TEST_F(FormPageTest, AnswersForOtherTokensOrPathsAndBranchlessAnswersAreHandled) {
  QJsonObject stale = read_json_file("branches_answer.json");
  stale.insert("token", "00000000-0000-0000-0000-000000000000");
  host_.form.branches_result(stale);
  EXPECT_EQ(named<QLabel>("branch_message")->text(), "正在读取远端分支…");
  QJsonObject other_path = read_json_file("branches_answer.json");
  // The token is the right one here, so the path alone must cause the refusal.
  other_path.insert("token", host_.form.branch_token());
  other_path.insert("path", "/somewhere/else");
  host_.form.branches_result(other_path);
  EXPECT_EQ(named<QLabel>("branch_message")->text(), "正在读取远端分支…");

  // A matching answer with no branches and an error ends the wait: the error is shown word for
  // word and the folder button offers another choice.
  QJsonObject failed = read_json_file("branches_answer.json");
  failed.insert("branches", QJsonArray());
  failed.insert("error", "仓库没有远端，请先在 Git 工具中添加远端");
  answer_branches(failed);
  EXPECT_EQ(named<QLabel>("branch_message")->text(), "暂无可选分支");
  EXPECT_EQ(error_line(), "仓库没有远端，请先在 Git 工具中添加远端");
  EXPECT_EQ(named("choose_folder")->text(), "重选…");
}

// The limit applies to the boxes shown, not to the authors searched: 230 are supplied, 200 appear,
// and a search still reaches those past the 200th.
TEST_F(FormPageTest, AuthorChoicesStopAtTwoHundredAndSearchNarrowsThem) {
  QJsonObject answer = read_json_file("branches_answer.json");
  QJsonArray authors;
  for (int i = 0; i < 230; ++i) {
    authors.append(QJsonObject{{"name", QString("Person %1").arg(i)}, {"email", QString("p%1@example.com").arg(i)}});
  }
  answer.insert("authors", authors);
  answer_branches(answer);
  EXPECT_EQ(author_choices().size(), 200);
  auto* search = named<QLineEdit>("author_search");
  // The capital P has to match the lower-case addresses, so the search ignores case. The names do
  // not match, since "Person 22" has no "P22" in it. Ten of the eleven hits, p220 to p229, lie
  // beyond the first 200 entries.
  QTest::keyClicks(search, "P22");
  EXPECT_EQ(author_choices().size(), 11);  // p22 and p220 to p229
  search->setText("nobody here");
  EXPECT_TRUE(author_choices().isEmpty());
  EXPECT_EQ(named<QLabel>("no_author_found")->text(), "未找到提交人，可输入姓名或邮箱后添加");
  // The empty search brings the first 200 back, among them the author ticked next.
  search->clear();
  for (QCheckBox* choice : author_choices()) {
    if (choice->accessibleName() == "Person 3 <p3@example.com>") choice->click();
  }
  // The form hands back the chosen author as the same name and email object that the listing
  // supplied.
  EXPECT_EQ(host_.form.ignored_authors(), (QJsonArray{authors[3]}));
  // A chosen author also gets a removable button, named "email:" plus the address; clicking it
  // takes the author off the list again.
  QAbstractButton* token = named("email:p3@example.com");
  EXPECT_EQ(token->accessibleName(), "Person 3 ×");
  token->click();
  EXPECT_TRUE(host_.form.ignored_authors().isEmpty());
}

// Follows one save from request to failure. While it is in flight the form can be neither
// cancelled nor ended by a result for another request; the matching result gives the controls back
// and leaves the form open.
TEST_F(FormPageTest, SaveErrorIsShownInPlaceAndControlsComeBack) {
  answer_branches();
  // Both branches come ticked, so Return can save without further input.
  QTest::keyClick(&host_.form, Qt::Key_Return);
  ASSERT_EQ(host_.sent_of("save_monitor").size(), 1u);
  const QJsonObject request = host_.sent_of("save_monitor")[0];
  EXPECT_TRUE(request.value("id").isNull());
  EXPECT_EQ(request.value("branch_token").toString(), host_.form.branch_token());
  EXPECT_EQ(request.value("branches").toArray().size(), 2);
  EXPECT_TRUE(host_.form.saving());
  EXPECT_EQ(error_line(), "正在保存…");
  EXPECT_FALSE(named("cancel_form")->isEnabled());
  QTest::keyClick(&host_.form, Qt::Key_Escape);
  EXPECT_TRUE(host_.form_open) << "Escape does not cancel a save in flight";

  // A foreign token must not end the save, even though its empty error would otherwise read as
  // success.
  host_.form.form_result({{"token", "not-this-one"}, {"error", ""}});
  EXPECT_TRUE(host_.form.saving());
  host_.form.form_result({{"token", request.value("token")}, {"error", "保存失败，请重试"}});
  EXPECT_FALSE(host_.form.saving());
  EXPECT_EQ(error_line(), "保存失败，请重试");
  EXPECT_TRUE(named("cancel_form")->isEnabled());
  EXPECT_TRUE(named("save_form")->isEnabled());
  // The same key that was ignored during the save now closes the form, which shows that the block
  // ended with it.
  QTest::keyClick(&host_.form, Qt::Key_Escape);
  EXPECT_FALSE(host_.form_open);
}

// Checks the author limits at the point of entry, for typed text and for ticked boxes alike. A
// refusal leaves the list as it was and shows the message at once, before a save is tried.
TEST_F(FormPageTest, AuthorsTheSaveWouldRefuseAreRefusedWhereTheyAreChosen) {
  auto* search = named<QLineEdit>("author_search");
  const auto add = [&](const QString& text) {
    search->setText(text);
    QTest::mouseClick(named("add_author"), Qt::LeftButton);
  };
  struct Case {
    const char* name;
    QString text;
    bool accepted;
  };
  // The length limit counts UTF-8 bytes, not characters: 26 "é" at 2 bytes each plus 294 "b" make
  // 52 + 294 = 346 bytes in 320 characters, which is too long, while 320 "a" are 320 bytes and
  // just fit.
  const Case cases[] = {
      {"320 bytes", QString(320, u'a'), true},
      {"320 characters in 346 bytes", QString(26, u'é') + QString(294, u'b'), false},
      {"a tab pasted in", QStringLiteral("Name\twith a tab"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Accepted authors stay on the list from case to case, so each case is compared with the count
    // just before it.
    const qsizetype before = host_.form.ignored_authors().size();
    add(c.text);
    EXPECT_EQ(host_.form.ignored_authors().size(), before + (c.accepted ? 1 : 0));
    EXPECT_EQ(error_line(), c.accepted ? QString() : QStringLiteral("提交人配置无效"));
    // A refused text stays in the field, to be corrected.
    EXPECT_EQ(search->text().isEmpty(), c.accepted);
  }

  // A repository may ignore 100 authors: typed or ticked, the 101st is refused.
  for (int i = 1; host_.form.ignored_authors().size() < 100; ++i) add(QStringLiteral("Person %1").arg(i));
  // The list already held the 320-byte author, so the loop above ended with "Person 99" as the
  // 100th entry and this one is the 101st.
  add(QStringLiteral("One too many"));
  EXPECT_EQ(host_.form.ignored_authors().size(), 100);
  EXPECT_EQ(error_line(), "提交人配置无效");
  // Leftover search text would narrow the author boxes and could hide the one looked for below.
  search->clear();
  answer_branches();
  // Looks the box up by its visible text each time, so the check after the click reads the box
  // that is on the form then, whether or not it was replaced.
  const auto ada = [&]() -> QCheckBox* {
    for (QCheckBox* check : author_choices()) {
      if (check->text() == "Ada Lovelace") return check;
    }
    return nullptr;
  };
  ASSERT_NE(ada(), nullptr);
  ada()->click();
  EXPECT_EQ(host_.form.ignored_authors().size(), 100);
  EXPECT_EQ(error_line(), "提交人配置无效");
  ASSERT_NE(ada(), nullptr);
  // A refused tick must not stay visible, or the box would disagree with the list of ignored
  // authors.
  EXPECT_FALSE(ada()->isChecked());
}

// Keys typed as a user types them: to whatever has the keyboard focus.
void type_key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // keyClick delivers to the widget it is given, whatever has the focus, so the focused widget has
  // to be passed explicitly. The ASSERT below leaves this helper but not the calling test.
  QWidget* focused = QApplication::focusWidget();
  ASSERT_NE(focused, nullptr) << "nothing has the keyboard focus";
  QTest::keyClick(focused, key, modifiers);
}

// What has the focus, as a name a test can compare: its object name, else its accessible name.
QString focused_name() {
  const QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr) return QStringLiteral("(none)");
  return focused->objectName().isEmpty() ? focused->accessibleName() : focused->objectName();
}

// For tests that depend on real keyboard focus: QApplication::focusWidget() is null unless a
// window of the application is active, so the window is activated and waited for first.
class FormKeyboardTest : public FormPageTest {
 protected:
  FormKeyboardTest() {
    QApplication::setActiveWindow(&host_.window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&host_.window));
  }
};

TEST_F(FormKeyboardTest, OpeningPutsTheKeyboardInTheFormWhereEscapeCancelsAndReturnSaves) {
  // Opened by a click on the list's add button, which then hides with the list.
  host_.close_form();
  QAbstractButton* add = host_.list.findChild<QAbstractButton*>("add_monitor");
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  ASSERT_TRUE(host_.form_open);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The clicked button is hidden by now. Focus left on it, or on nothing, would keep Escape and
  // Return from reaching the form.
  EXPECT_TRUE(host_.form.isAncestorOf(QApplication::focusWidget())) << focused_name().toStdString();
  EXPECT_TRUE(QApplication::focusWidget()->isVisible());
  type_key(Qt::Key_Escape);
  EXPECT_FALSE(host_.form_open) << "Escape cancels the form";
  EXPECT_TRUE(host_.visible) << "and leaves the panel open";

  // Opened again for an existing entry, with its branches answered, so that Return has something
  // to save.
  host_.open_form(host_.monitor("m1"));
  answer_branches();
  type_key(Qt::Key_Return);
  EXPECT_EQ(host_.sent_of("save_monitor").size(), 1u) << "Return saves";
}

// Walks the Tab chain once round and compares it with the order on the page, then checks that
// ticking, unticking and removing an author leave the focus on a usable control.
TEST_F(FormKeyboardTest, TabFollowsTheReadingOrderAndTickingAnAuthorKeepsTheFocus) {
  QJsonObject answer = read_json_file("branches_answer.json");
  answer.insert("authors", QJsonArray{QJsonObject{{"name", "Ada Lovelace"}, {"email", "ada@example.com"}},
                                      QJsonObject{{"name", "Bo Chen"}, {"email", "bo@example.com"}}});
  answer_branches(answer);
  named<QWidget>("repository_path")->setFocus(Qt::TabFocusReason);
  QStringList order{focused_name()};
  // Ends when Tab is back at the first control. Nine stops are expected, so twelve steps are
  // enough for the full round and still end the loop if the chain never closes.
  for (int i = 0; i < 12 && order.size() < 30; ++i) {
    type_key(Qt::Key_Tab);
    if (focused_name() == order.front()) break;
    order << focused_name();
  }
  // Controls that cannot be used (clear, add: nothing to clear or add) are passed over.
  EXPECT_EQ(order, (QStringList{"repository_path", "choose_folder", "branch_0", "branch_1", "author_search",
                                "Ada Lovelace <ada@example.com>", "Bo Chen <bo@example.com>",
                                "cancel_form", "save_form"}));

  // Space ticks the focused author, and the keyboard stays on it to untick it again.
  for (int i = 0; i < 20 && focused_name() != "Bo Chen <bo@example.com>"; ++i) type_key(Qt::Key_Tab);
  // The search for the box is bounded too; stopping here keeps the Space presses below from
  // landing on some other control.
  ASSERT_EQ(focused_name(), "Bo Chen <bo@example.com>");
  type_key(Qt::Key_Space);
  EXPECT_EQ(host_.form.ignored_authors().size(), 1);
  EXPECT_EQ(focused_name(), "Bo Chen <bo@example.com>");
  type_key(Qt::Key_Space);
  EXPECT_TRUE(host_.form.ignored_authors().isEmpty());
  EXPECT_EQ(focused_name(), "Bo Chen <bo@example.com>");

  // Removing an ignored author with its token hands the keyboard on, not to nowhere.
  type_key(Qt::Key_Space);
  QAbstractButton* token = named("email:bo@example.com");
  token->setFocus(Qt::TabFocusReason);
  // Space removes the author and with it the button that has the focus, so the focus must move on;
  // it is expected in the search field.
  type_key(Qt::Key_Space);
  EXPECT_TRUE(host_.form.ignored_authors().isEmpty());
  EXPECT_EQ(focused_name(), "author_search");
}

TEST_F(FormPageTest, TheBranchListScrollsOnlyWhenRowsAreOutOfView) {
  auto* list = named<QScrollArea>("branch_checklist");
  // A vertical maximum of 0 means the content fits its viewport and there is nothing to scroll.
  const auto scroll_room = [&] { return list->verticalScrollBar()->maximum(); };
  EXPECT_EQ(scroll_room(), 0) << "the message before a folder is chosen";
  QJsonObject answer = read_json_file("branches_answer.json");
  answer.insert("branches", QJsonArray{QJsonObject{{"remote", "origin"}, {"branch", "main"}}});
  answer_branches(answer);
  EXPECT_EQ(scroll_room(), 0) << "one branch";
  QJsonArray many;
  for (int i = 0; i < 6; ++i) many.append(QJsonObject{{"remote", "origin"}, {"branch", QString("b%1").arg(i)}});
  answer.insert("branches", many);
  // A second answer for the same folder replaces the rows of the first, so the one list is
  // measured both short and long.
  answer_branches(answer);
  EXPECT_GT(scroll_room(), 0) << "six branches";
}

// The buttons and the error line must lie within the page height, and the page within the room on
// the screen; what does not fit is reached by scrolling.
TEST_F(FormPageTest, AShortScreenScrollsTheFieldsAndKeepsTheButtonsOnIt) {
  // ctest runs this once more on a 1024x600 screen, shorter than the designed 697-high form.
  const int room = host_.page_room();
  ASSERT_GT(room, 0);
  answer_branches();
  EXPECT_LE(host_.page_height, room);
  for (const char* name : {"save_form", "cancel_form", "form_error"}) {
    const QWidget* widget = named<QWidget>(name);
    // Maps the lower edge of the widget into form coordinates, so a button cut off at the bottom
    // fails as well as one that is off the page.
    EXPECT_LE(widget->mapTo(&host_.form, QPoint(0, widget->height())).y(), host_.page_height) << name;
  }
  // Every field can be scrolled to: the last one reaches the area's bottom.
  auto* scroll = named<QScrollArea>("form_scroll");
  QWidget* hint = named<QWidget>("interval_hint");
  // With margins of 0 this scrolls just far enough to show the hint; it would stay partly hidden
  // if the content were cut short.
  scroll->ensureWidgetVisible(hint, 0, 0);
  const QRect in_view(hint->mapTo(scroll->viewport(), QPoint(0, 0)), hint->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(in_view));
}

// Qt reads a single "&" in a button's text as the mark of an Alt shortcut and "&&" as a plain
// ampersand. Names from a repository therefore need doubling: "r&d" must be set as "r&&d" to be
// shown whole.
TEST_F(FormKeyboardTest, AnAmpersandInABranchOrAuthorIsShownAndMakesNoShortcut) {
  QJsonObject answer = read_json_file("branches_answer.json");
  answer.insert("branches", QJsonArray{QJsonObject{{"remote", "origin"}, {"branch", "r&d"}}});
  answer.insert("authors", QJsonArray{QJsonObject{{"name", "AT&T Bot"}, {"email", ""}}});
  answer_branches(answer);
  struct Case {
    QAbstractButton* button;
    QString shown;
    Qt::Key letter;
  };
  QCheckBox* author = nullptr;
  for (QCheckBox* choice : author_choices()) {
    // Compared by its start, because this author has no address and the rest of the accessible
    // name does not matter here.
    if (choice->accessibleName().startsWith("AT&T Bot")) author = choice;
  }
  // Each letter is the one after the "&": left undoubled, "r&d" would react to Alt+D and "AT&T
  // Bot" to Alt+T.
  const Case cases[] = {{named("branch_0"), "origin / r&d", Qt::Key_D}, {author, "AT&T Bot", Qt::Key_T}};
  for (const Case& c : cases) {
    ASSERT_NE(c.button, nullptr) << c.shown.toStdString();
    EXPECT_TRUE(QKeySequence::mnemonic(c.button->text()).isEmpty()) << c.button->text().toStdString();
    EXPECT_EQ(QString(c.button->text()).replace("&&", "&"), c.shown);
    const bool checked = c.button->isChecked();
    // Pressed for real in the active window, to show that the shortcut is absent in practice and
    // not just in the text.
    type_key(c.letter, Qt::AltModifier);
    EXPECT_EQ(c.button->isChecked(), checked) << "Alt+" << char(c.letter) << " changed " << c.shown.toStdString();
  }
  EXPECT_TRUE(host_.form.ignored_authors().isEmpty());
}

}  // namespace
}  // namespace bb::desktop
