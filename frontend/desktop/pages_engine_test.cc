// The pages against a real engine in this process: its own data folder, real repositories with
// bare remotes, every message the pages send parsed and handled by the engine, and every answer
// (renders, branch listings, save results) applied to the real widgets, driven with QTest.
// The engine's headers come before Qt's, whose "emit" keyword would rename a test bridge method.
#include "core/engine/engine_harness_test.h"
#include "core/engine/view_model.h"
#include "core/state/inbound_message.h"
#include "core/state/json_reader.h"
#include "tests/support/clone_tree.h"
#include "tests/support/watched_repository.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "frontend/desktop/core_link.h"
#include "frontend/desktop/monitor_card.h"
#include "frontend/desktop/page_test_host.h"

namespace bb::desktop {
namespace {

using bb::testing::EngineHarness;
using bb::testing::WatchedRepository;
using bb::testing::git_in;
using bb::testing::import_commits;
using testing::PageHost;

// Converts for comparisons with paths the pages hold as QString.
QString qpath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Closes the loop between widgets and engine. A message from a page goes through `forward` into
// the engine's queue, the bridge records the engine's answers, and sync() applies them to the
// pages. Answers reach the widgets when sync() runs, mostly inside until(), so a test decides when
// an answer arrives.
class PagesWithEngine : public ::testing::Test {
 protected:
  PagesWithEngine() {
    // The object is written out as JSON text and parsed again, so a field that the engine's parser
    // does not accept shows up here. The parser returns a variant, and visit hands the engine the
    // concrete message type.
    host_.forward = [this](const QJsonObject& message) {
      const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
      std::visit([this](auto&& parsed) { engine_.send(std::move(parsed)); },
                 parse_inbound_message(std::string_view(text.constData(), text.size())));
    };
    // The first view reaches the front end at start-up, as the program's start hands it over.
    host_.render(decode_json_object(QByteArray::fromStdString(build_view_model(engine_.state()))));
    // Sent after the first view, so the pages already hold a state when the engine starts to work.
    engine_.send(event::SystemReady{});
  }

  // Applies what the engine told the front end since the last call, in order.
  void sync() {
    // A copy: applying an answer can make a page send a message, and calls recorded after this
    // point wait for the next sync().
    const std::vector<bb::testing::BridgeCall> calls = engine_.bridge().calls();
    // The index lives in the fixture and moves past each call handled, so no render or result is
    // applied twice.
    for (; seen_ < calls.size(); ++seen_) {
      const bb::testing::BridgeCall& call = calls[seen_];
      const QByteArray argument = call.arguments.empty() ? QByteArray() : QByteArray::fromStdString(call.arguments[0]);
      if (call.function == "bbl_render") host_.render(decode_json_object(argument));
      if (call.function == "bbl_branches_result") host_.form.branches_result(decode_json_object(argument));
      if (call.function == "bbl_form_result") host_.form.form_result(decode_json_object(argument));
      if (call.function == "bbl_show_panel") {
        host_.show_monitor(QString::fromStdString(call.arguments[0]));
        // Taken at this very moment, because a form result later in the same pass may close the
        // form.
        form_open_after_show_ = host_.form_open;
      }
    }
  }

  // Runs the engine and the widgets until `done` holds.
  bool until(const std::function<bool()>& done) {
    // Answers are applied first, then Qt handles the redraws and events they caused, and then the
    // condition is asked. It may be asked many times, so it should have no side effects that
    // matter.
    return engine_.pump_until([&] {
      sync();
      QCoreApplication::processEvents();
      return done();
    });
  }

  // A check round: the interval passes and every due monitor is checked and its history read.
  void next_round() {
    engine_.advance(std::chrono::minutes(1));
    // Waits until a check is under way before settling; otherwise the engine could be found idle
    // before the round has begun.
    ASSERT_TRUE(until([&] {
      for (const auto& [id, entry] : engine_.state().schedule) {
        if (entry.in_flight) return true;
      }
      return false;
    }));
    ASSERT_TRUE(engine_.settle());
    sync();
  }

  // Finds a branch row by its accessible name, such as "origin / main". The prefix test leaves out
  // other check boxes, such as the rows of a clone list. Returns null when the branch is not
  // listed.
  QCheckBox* branch_check(const QString& title) {
    for (QCheckBox* check : host_.form.findChildren<QCheckBox*>()) {
      if (check->objectName().startsWith("branch_") && check->accessibleName() == title) return check;
    }
    return nullptr;
  }
  // Titles in the order of the form's child widgets; tests compare that order as well as the
  // names.
  QStringList branch_titles() {
    QStringList titles;
    for (QCheckBox* check : host_.form.findChildren<QCheckBox*>()) {
      if (check->objectName().startsWith("branch_")) titles.append(check->accessibleName());
    }
    return titles;
  }
  template <typename Widget = QAbstractButton>
  Widget* named(QWidget& root, const QString& name) {
    // A missing widget is recorded as a failure, but the null pointer is still returned and the
    // test goes on, so the message names the widget before a use of it fails.
    Widget* widget = root.findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name.toStdString();
    return widget;
  }

  // Opens the form for a new monitor, picks `folder` through the folder chooser and waits for
  // its branches.
  void open_form_on(const std::filesystem::path& folder) {
    QTest::mouseClick(named(host_.list, "add_monitor"), Qt::LeftButton);
    ASSERT_TRUE(host_.form_open);
    choose_folder(folder);
    // Ends when at least one branch row exists, so it suits a folder inside a repository. A folder
    // that holds clones gets clone rows instead, and its test calls choose_folder directly.
    ASSERT_TRUE(until([&] { return !branch_titles().isEmpty(); }));
  }
  void choose_folder(const std::filesystem::path& folder) {
    QTest::mouseClick(named(host_.form, "choose_folder"), Qt::LeftButton);
    QFileDialog* dialog = nullptr;
    // The condition assigns `dialog` while it polls, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = host_.window.findChild<QFileDialog*>("folder_chooser")) != nullptr; }));
    // The parent is opened first, so that the folder to choose is an entry that can be selected in
    // it.
    dialog->setDirectory(qpath(folder.parent_path()));
    dialog->selectFile(qpath(folder));
    // QFileDialog declares accept() protected while QDialog has it public. The call is virtual, so
    // the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
  }
  void save_with_return() {
    // Return is pressed in the author field, as a user would do without leaving the keyboard.
    // Callers that typed an author have added it with the button before, so the field holds no
    // unfinished text.
    QWidget* focus = named<QWidget>(host_.form, "author_search");
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Return);
  }
  // Searches anew at each call, so a condition inside until() does not depend on a card pointer
  // from before a render. Cards with the same name cannot be told apart here: the first one wins,
  // and card_with_id serves that case.
  MonitorCard* card_named(const QString& name) {
    for (MonitorCard* card : host_.list.cards()) {
      for (QLabel* label : card->findChildren<QLabel*>("repository_name")) {
        if (label->text() == name) return card;
      }
    }
    return nullptr;
  }
  QStringList card_texts(MonitorCard* card, const QString& name) {
    QStringList texts;
    // No card gives no texts, which lets a wait ask about a card that is yet to appear.
    if (card == nullptr) return texts;
    for (QLabel* label : card->findChildren<QLabel*>(name)) texts.append(label->text());
    return texts;
  }
  MonitorCard* card_with_id(const QString& id) {
    for (MonitorCard* card : host_.list.cards()) {
      if (card->id() == id) return card;
    }
    return nullptr;
  }
  // Monitor ids in display order, which is how the pin test sees a card move.
  QStringList card_order() {
    QStringList ids;
    for (MonitorCard* card : host_.list.cards()) ids.append(card->id());
    return ids;
  }
  // Adds `repository` watching `branches` through the form and waits for its card.
  void add_through_form(const WatchedRepository& repository, const QStringList& branches) {
    open_form_on(repository.user());
    for (const QString& branch : branches) {
      QCheckBox* check = branch_check("origin / " + branch);
      ASSERT_NE(check, nullptr) << branch.toStdString();
      // Clicks near the left edge: a check box reacts on its indicator and text, and the default
      // centre of a wide row with a short title may lie beside both.
      QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(10, check->height() / 2));
    }
    save_with_return();
    ASSERT_TRUE(until([&] { return !host_.form_open; }));
  }
  // The last part of the resolved path, so a link in the temporary folder's path does not change
  // the expected name.
  QString name_of(const WatchedRepository& repository) {
    return QString::fromStdString(std::filesystem::canonical(repository.user()).filename().string());
  }

  // Declared before the host, so it is built first and destroyed last; the host's `forward` refers
  // to it.
  EngineHarness engine_;
  PageHost host_;
  size_t seen_ = 0;
  bool form_open_after_show_ = false;
};

TEST_F(PagesWithEngine, AddsARepositoryThroughTheFormAndShowsNewCommitsInTheCardAndHistory) {
  WatchedRepository repository;
  repository.push("feature");
  add_through_form(repository, {"main", "feature"});
  const QString name = name_of(repository);
  // A card can show up before its history has been read. The author label tells that the commit
  // data has arrived too.
  ASSERT_TRUE(until([&] { return card_named(name) != nullptr && !card_texts(card_named(name), "commit_author").isEmpty(); }));
  EXPECT_EQ(host_.list.cards().size(), 1) << "two monitors of one folder are one card";
  EXPECT_EQ(card_texts(card_named(name), "repository_branch").size(), 2);

  // Every monitor's first check has set its baseline before anything new arrives.
  ASSERT_TRUE(until([&] {
    for (const Monitor& monitor : engine_.state().config.monitors) {
      if (!monitor.tip) return false;
    }
    return true;
  }));
  // Lets work that is still running finish, so that the round below sees the new commit as new.
  ASSERT_TRUE(engine_.settle());
  // A later second than the initial commit: within one second the core orders history by id.
  bb::testing::commit_at(repository.author(), "Fix the flux capacitor\n\nIt overheated.",
                         {"Grace", "grace@example.com"},
                         QDateTime::currentSecsSinceEpoch() + 120);
  repository.push("main");
  // The clock of the engine is moved instead of waiting a real minute.
  next_round();
  ASSERT_TRUE(until([&] { return card_texts(card_named(name), "latest_summary").contains("Fix the flux capacitor"); }))
      << QJsonDocument(host_.state()).toJson().toStdString();
  EXPECT_TRUE(card_texts(card_named(name), "commit_author").contains("Grace"));

  MonitorCard* card = card_named(name);
  QTest::mouseClick(card->toggle_button(), Qt::LeftButton, {}, QPoint(150, 20));
  // The expanded state arrives through a redraw, so the card is looked up again rather than
  // reused.
  ASSERT_TRUE(until([&] {
    MonitorCard* expanded = card_named(name);
    return expanded != nullptr && card_texts(expanded, "history_summary").contains("Fix the flux capacitor");
  }));
  // The message is split at its blank line: the first line went to the summary, and the body
  // starts without it.
  EXPECT_EQ(card_texts(card_named(name), "history_body").value(0), "It overheated.");
}

TEST_F(PagesWithEngine, PinPauseResumeAndRemoveWithConfirmation) {
  WatchedRepository first;
  WatchedRepository second;
  add_through_form(first, {"main"});
  add_through_form(second, {"main"});
  // Both clones have the same folder name; the cards are told apart by their monitors.
  const QString a = "m1";
  const QString b = "m2";
  ASSERT_TRUE(until([&] { return host_.list.cards().size() == 2; }));

  // Pinning m2 puts it first. Pinning m1 afterwards puts m1 in front of it, giving m1, m2.
  QTest::mouseClick(card_with_id(b)->pin_button(), Qt::LeftButton);
  ASSERT_TRUE(until([&] { return card_order().value(0) == b; }));
  QTest::mouseClick(card_with_id(a)->pin_button(), Qt::LeftButton);
  // Waits for the button to offer unpinning rather than for the order, so that the order stays a
  // separate check below.
  ASSERT_TRUE(until([&] { return card_with_id(a)->pin_button()->accessibleName().endsWith("取消固定"); }));
  EXPECT_EQ(card_order(), (QStringList{a, b})) << "the most recently pinned comes first";

  // Picks a menu entry by its data, which does not depend on the language. An unknown action
  // triggers nothing, and the wait after it fails.
  const auto act = [&](const QString& name, const QString& action) {
    for (QAction* item : card_with_id(name)->actions()->menu()->actions()) {
      if (item->data().toString() == action) item->trigger();
    }
  };
  act(a, "pause");
  ASSERT_TRUE(until([&] { return card_texts(card_with_id(a), "status_badge") == QStringList{"已暂停"}; }));
  // The same action resumes a paused monitor; the empty badge list shows that the pause has ended.
  act(a, "pause");
  ASSERT_TRUE(until([&] { return card_texts(card_with_id(a), "status_badge").isEmpty(); }));

  const auto answer_removal = [&](const QString& button_text) {
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = host_.window.findChild<QMessageBox*>("remove_confirmation")) != nullptr; }));
    for (QAbstractButton* button : box->buttons()) {
      // The buttons are found by their visible text, which works because the host sets the source
      // language.
      if (button->text() == button_text) QTest::mouseClick(button, Qt::LeftButton);
    }
    // Gives Qt one turn to process the click and begin to take the box away.
    QTest::qWait(0);
  };
  act(a, "remove");
  answer_removal("取消");
  // The second removal searches for a box of the same name, so the first has to be gone or it
  // could be found again.
  ASSERT_TRUE(until([&] { return host_.window.findChild<QMessageBox*>("remove_confirmation") == nullptr; }));
  // Lets the engine handle whatever the cancelled dialog might have sent; without this, two
  // monitors would prove little.
  engine_.drain();
  sync();
  EXPECT_EQ(engine_.state().config.monitors.size(), 2u);
  act(a, "remove");
  answer_removal("移除");
  ASSERT_TRUE(until([&] { return host_.list.cards().size() == 1; }));
  EXPECT_EQ(card_order(), QStringList{b});
}

TEST_F(PagesWithEngine, AnAnswerForTheFirstFolderAfterTheSecondIsIgnored) {
  WatchedRepository a;
  WatchedRepository b;
  a.push("only-in-a");
  b.push("only-in-b");
  QTest::mouseClick(named(host_.list, "add_monitor"), Qt::LeftButton);
  choose_folder(a.user());
  // Neither folder choice runs sync(), so the first answer cannot reach the form before the second
  // folder is chosen, however fast the engine is.
  const QString first_token = host_.form.branch_token();
  choose_folder(b.user());
  // Both answers arrive; the first one's token is no longer the form's.
  ASSERT_TRUE(until([&] { return engine_.count("bbl_branches_result") == 2; }));
  EXPECT_NE(host_.form.branch_token(), first_token);
  // The branch unique to the first clone is absent, so its listing was neither shown nor merged
  // into the second.
  EXPECT_EQ(branch_titles(), (QStringList{"origin / main", "origin / only-in-b"}));
  EXPECT_EQ(host_.form.form_path().toStdString(), std::filesystem::canonical(b.user()).string());
}

TEST_F(PagesWithEngine, EditingKeepsAVanishedBranchCheckedAndStoresIgnoredAuthors) {
  WatchedRepository repository;
  repository.push("feature");
  add_through_form(repository, {"feature"});
  // Deleted on the remote through the author's clone, so the user's clone is not touched and the
  // monitor still names the branch.
  git_in(repository.author(), {"push", "-q", "origin", "--delete", "feature"});

  MonitorCard* card = card_named(name_of(repository));
  ASSERT_NE(card, nullptr);
  for (QAction* item : card->actions()->menu()->actions()) {
    if (item->data().toString() == "edit") item->trigger();
  }
  ASSERT_TRUE(host_.form_open);
  ASSERT_TRUE(until([&] { return !branch_titles().isEmpty(); }));
  // The branches found on the remote come first and the watched one that is missing there is
  // appended, still ticked so that a save does not drop it silently.
  EXPECT_EQ(branch_titles(), (QStringList{"origin / main", "origin / feature"}));
  ASSERT_NE(branch_check("origin / feature"), nullptr);
  EXPECT_TRUE(branch_check("origin / feature")->isChecked());
  EXPECT_FALSE(branch_check("origin / main")->isChecked());

  auto* search = named<QLineEdit>(host_.form, "author_search");
  // One plain name and one address in mixed case, to cover both ways the form reads an author.
  for (const char* typed : {"Bob Builder", "Carol@Example.COM"}) {
    QTest::keyClicks(search, typed);
    QTest::mouseClick(named(host_.form, "add_author"), Qt::LeftButton);
  }
  EXPECT_TRUE(search->text().isEmpty());
  QTest::mouseClick(branch_check("origin / main"), Qt::LeftButton, {}, QPoint(10, 14));
  save_with_return();
  ASSERT_TRUE(until([&] { return !host_.form_open; }));
  // The form result and the new view are separate bridge calls, so a closed form does not yet mean
  // that the view has both monitors.
  ASSERT_TRUE(until([&] { return host_.state().value("monitors").toArray().size() == 2; }));
  const QJsonArray ignored = host_.state().value("monitors").toArray().at(0).toObject().value("ignored_authors").toArray();
  EXPECT_EQ(ignored, (QJsonArray{QJsonObject{{"name", "Bob Builder"}, {"email", ""}},
                                 QJsonObject{{"name", "Carol@Example.COM"}, {"email", "carol@example.com"}}}));
}

TEST_F(PagesWithEngine, ANotificationOpenedWhileSavingLeavesTheFormOpenUntilTheAnswer) {
  WatchedRepository repository;
  add_through_form(repository, {"main"});
  const QString id = host_.list.cards().value(0)->id();
  for (QAction* item : host_.list.cards().value(0)->actions()->menu()->actions()) {
    if (item->data().toString() == "edit") item->trigger();
  }
  ASSERT_TRUE(until([&] { return !branch_titles().isEmpty(); }));
  // The notification is opened just before the save goes out, so the engine answers it first.
  engine_.send(event::NotificationOpen{id.toStdString()});
  save_with_return();
  // Holds right after the key press, since the engine's answer cannot be applied before the next
  // until().
  ASSERT_TRUE(host_.form.saving());
  // Waits for both answers, the panel request and the save result that closes the form. By then
  // host_.form_open is false, so the check below needs the value sync() kept.
  ASSERT_TRUE(until([&] { return engine_.count("bbl_show_panel") == 1 && !host_.form_open; }));
  EXPECT_TRUE(form_open_after_show_) << "a save in flight keeps the form";
  EXPECT_EQ(host_.list.expanded_id(), id);
  EXPECT_EQ(host_.list.cards().value(0)->id(), id);
  EXPECT_NE(host_.list.cards().value(0)->history_scroll(), nullptr) << "the card opened behind the form";
}

TEST_F(PagesWithEngine, ASubfolderOfAWatchedRepositoryShowsAndKeepsItsIgnoredAuthors) {
  WatchedRepository repository;
  repository.push("feature");
  open_form_on(repository.user());
  QTest::mouseClick(branch_check("origin / main"), Qt::LeftButton, {}, QPoint(10, 14));
  QTest::keyClicks(named<QLineEdit>(host_.form, "author_search"), "Bob Builder");
  QTest::mouseClick(named(host_.form, "add_author"), Qt::LeftButton);
  save_with_return();
  ASSERT_TRUE(until([&] { return !host_.form_open; }));
  const std::string root = std::filesystem::canonical(repository.user()).string();
  const std::vector<Author> ignored = {{"Bob Builder", ""}};
  // Ignored authors are stored per repository under its resolved root, not per branch. That is why
  // the second monitor below can find them.
  ASSERT_EQ(engine_.state().config.ignored_authors.at(root), ignored);

  // The feature branch is added through a folder inside the repository.
  std::filesystem::create_directories(repository.user() / "src" / "deep");
  open_form_on(repository.user() / "src" / "deep");
  // The chosen folder is src/deep, yet the form shows the authors stored for the root, so the
  // lookup goes by repository and not by the path picked.
  EXPECT_EQ(host_.form.ignored_authors(), (QJsonArray{QJsonObject{{"name", "Bob Builder"}, {"email", ""}}}));
  EXPECT_EQ(host_.form.findChild<QLabel*>("no_ignored_authors"), nullptr);
  QTest::mouseClick(branch_check("origin / feature"), Qt::LeftButton, {}, QPoint(10, 14));
  save_with_return();
  ASSERT_TRUE(until([&] { return !host_.form_open; }));
  ASSERT_EQ(engine_.state().config.monitors.size(), 2u);
  // Saving the second monitor writes the list again; it must come back unchanged, neither emptied
  // nor doubled.
  EXPECT_EQ(engine_.state().config.ignored_authors.at(root), ignored);
}

TEST_F(PagesWithEngine, TheLongestHistoryShowsAsManyCommitsAsItsHeaderSays) {
  WatchedRepository repository;
  // More commits than the longest history, in one fast-import run rather than a commit each.
  import_commits(repository.author(), "main", 24);
  repository.push("main");
  // Brings the imported commits into the watched clone before it is added, so they are history and
  // not news.
  git_in(repository.user(), {"pull", "-q", "--ff-only"});
  add_through_form(repository, {"main"});
  // Sent past the widgets but along the same path as a page's message, so it is parsed like the
  // others.
  host_.send_to_core({{"type", "set_history_limit"}, {"count", 20}});
  const QString name = name_of(repository);
  ASSERT_TRUE(until([&] { return card_named(name) != nullptr && engine_.state().config.history_limit == 20; }));
  QTest::mouseClick(card_named(name)->toggle_button(), Qt::LeftButton, {}, QPoint(150, 20));
  // The clone has at least 24 commits and the limit is 20, so reaching exactly 20 shows that the
  // limit cuts the list and not a lack of commits.
  ASSERT_TRUE(until([&] { return card_texts(card_named(name), "history_summary").size() == 20; }))
      << card_texts(card_named(name), "history_summary").size();
  // A null name matches labels of any object name, so the header is found by its text alone.
  EXPECT_TRUE(card_texts(card_named(name), QString()).contains("最近 20 次提交"));
}

TEST_F(PagesWithEngine, CardActionsReachEveryMonitorOfARepositoryReachedThroughASymlink) {
  WatchedRepository repository;
  repository.push("feature");
  add_through_form(repository, {"main"});
  // The clone moves and its old place becomes a link to it; the feature branch is then added at
  // the new place. Both monitors resolve to one folder and show as one card.
  const std::filesystem::path moved = repository.folder() / "moved";
  // The first monitor keeps the old path, which now leads through the link, while the form below
  // stores the new one.
  std::filesystem::rename(repository.user(), moved);
  std::filesystem::create_directory_symlink(moved, repository.user());
  open_form_on(moved);
  ASSERT_TRUE(branch_check("origin / main")->isChecked()) << "the linked monitor's branch is the repository's";
  QTest::mouseClick(branch_check("origin / feature"), Qt::LeftButton, {}, QPoint(10, 14));
  save_with_return();
  ASSERT_TRUE(until([&] { return !host_.form_open; })) << named<QLabel>(host_.form, "form_error")->text().toStdString();
  ASSERT_TRUE(until([&] { return engine_.state().config.monitors.size() == 2 && host_.list.cards().size() == 1; }));
  // A set, so two monitors stored under the same spelling would count as one and fail the check
  // that follows.
  const auto paths = [&] {
    std::set<std::string> found;
    for (const Monitor& monitor : engine_.state().config.monitors) found.insert(monitor.path);
    return found;
  };
  ASSERT_EQ(paths().size(), 2u) << "one monitor under each spelling of the folder";

  const auto act = [&](const QString& action) {
    for (QAction* item : host_.list.cards().value(0)->actions()->menu()->actions()) {
      if (item->data().toString() == action) item->trigger();
    }
  };
  // True for an empty list as well, so it is used while both monitors exist, before the removal.
  const auto all = [&](auto&& holds) {
    return std::ranges::all_of(engine_.state().config.monitors, holds);
  };
  act("pause");
  ASSERT_TRUE(until([&] { return card_texts(host_.list.cards().value(0), "status_badge") == QStringList{"已暂停"}; }));
  // One action on the card has to pause both monitors, although their stored paths differ.
  EXPECT_TRUE(all([](const Monitor& monitor) { return monitor.paused; }));
  act("pause");
  // The engine's state is waited for first and the badge after it, as the card changes with the
  // later render.
  ASSERT_TRUE(until([&] { return all([](const Monitor& monitor) { return !monitor.paused; }); }));
  EXPECT_TRUE(until([&] { return card_texts(host_.list.cards().value(0), "status_badge").isEmpty(); }));

  QTest::mouseClick(host_.list.cards().value(0)->pin_button(), Qt::LeftButton);
  // One click leaves an entry for each of the two path spellings, so the card counts as pinned
  // whichever monitor it is judged by.
  ASSERT_TRUE(until([&] { return engine_.state().config.pinned_repositories.size() == 2; }));
  EXPECT_TRUE(host_.list.cards().value(0)->pin_button()->accessibleName().endsWith("取消固定"));

  act("remove");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (box = host_.window.findChild<QMessageBox*>("remove_confirmation")) != nullptr; }));
  for (QAbstractButton* button : box->buttons()) {
    if (button->text() == "移除") QTest::mouseClick(button, Qt::LeftButton);
  }
  ASSERT_TRUE(until([&] { return host_.list.cards().isEmpty(); }));
  // The card alone could vanish with a monitor left behind, so the configuration is checked too.
  EXPECT_TRUE(engine_.state().config.monitors.empty());
}

TEST_F(PagesWithEngine, TheFormOffersTheNewestAuthorsFirstInTheirNewestSpelling) {
  WatchedRepository repository(0);
  repository.commit("first", {"Old Spelling", "pat@example.com"});
  repository.commit("second", {"Zoe", "zoe@example.com"});
  repository.commit("third", {"Ann", "ann@example.com"});
  // The address of the first commit in another case. Matching ignores case, so both commits belong
  // to one author, shown with the name used last.
  repository.commit("fourth", {"Pat New", "PAT@example.com"});
  repository.push("main");
  git_in(repository.user(), {"pull", "-q", "--ff-only"});
  add_through_form(repository, {"main"});
  // The history read gives the view its authors (by name); the edit form lists the branch
  // listing's (newest first) in front.
  ASSERT_TRUE(until([&] { return host_.state().value("monitors")[0].toObject().value("authors").toArray().size() == 3; }));
  for (QAction* item : host_.list.cards().value(0)->actions()->menu()->actions()) {
    if (item->data().toString() == "edit") item->trigger();
  }
  ASSERT_TRUE(until([&] { return !branch_titles().isEmpty(); }));
  QStringList offered;
  for (const QJsonValue& author : host_.form.available_authors()) offered << author.toObject().value("name").toString();
  // Newest commit first: the fourth gives Pat New, the third Ann, the second Zoe. The first adds
  // nothing, as its address is already listed.
  EXPECT_EQ(offered, (QStringList{"Pat New", "Ann", "Zoe"}));
}

TEST_F(PagesWithEngine, AFailedBranchListingIsRetriedEveryCheckIntervalWhileTheFormIsOpen) {
  WatchedRepository repository;
  const std::string remote = repository.remote().string();
  // Changed in the user's clone, so the listing itself fails while the folder is still a valid
  // repository.
  git_in(repository.user(), {"remote", "set-url", "origin", remote + "-unreachable"});
  QTest::mouseClick(named(host_.list, "add_monitor"), Qt::LeftButton);
  choose_folder(repository.user());
  auto* error = named<QLabel>(host_.form, "form_error");
  // The count tells that the engine has answered, the text that the form has applied the answer.
  ASSERT_TRUE(until([&] { return !error->text().isEmpty() && engine_.count("bbl_branches_result") == 1; }));
  EXPECT_TRUE(error->text().contains("将自动重试")) << error->text().toStdString();
  auto* retry = host_.form.findChild<QTimer*>("branch_retry");
  ASSERT_NE(retry, nullptr);
  EXPECT_TRUE(retry->isActive());
  EXPECT_EQ(retry->interval(), 60 * 1000) << "the check interval of the view, one minute";

  // The remote is reachable again when the interval has passed.
  git_in(repository.user(), {"remote", "set-url", "origin", remote});
  // Fires the timer's signal directly instead of waiting a minute. What runs is the form's own
  // handler.
  QMetaObject::invokeMethod(retry, "timeout");
  ASSERT_TRUE(until([&] { return !branch_titles().isEmpty(); }));
  EXPECT_EQ(branch_titles(), QStringList{"origin / main"});
  EXPECT_TRUE(error->text().isEmpty());
  // A successful listing ends the retries; otherwise the form would go on asking the remote each
  // minute.
  EXPECT_FALSE(retry->isActive());

  // Closed, the form asks for nothing more.
  git_in(repository.user(), {"remote", "set-url", "origin", remote + "-unreachable"});
  choose_folder(repository.user());
  // Third answer in all: the first failure, the retry that worked, and this new failure.
  ASSERT_TRUE(until([&] { return engine_.count("bbl_branches_result") == 3; }));
  ASSERT_TRUE(retry->isActive());
  QTest::mouseClick(named(host_.form, "cancel_form"), Qt::LeftButton);
  EXPECT_FALSE(retry->isActive());
}


// A folder that holds clones: one watched already, one without remotes, one to add (with "&" in
// its name, in a subfolder) and one whose remote has gone. Runs on the shortest screen as well.
TEST_F(PagesWithEngine, AFolderOfClonesIsListedAndTheTickedOnesAddedTogetherByKeyboardOnAShortScreen) {
  bb::testing::TempDir dir;
  WatchedRepository origin;
  // Resolved up front, because the paths are later compared as strings with those the engine
  // stored.
  const std::filesystem::path folder = std::filesystem::canonical(dir.path()) / "clones";
  const std::filesystem::path watched = folder / "alpha", added = folder / "team" / "beta & co",
                              gone = folder / "delta", lone = folder / "gamma";
  std::filesystem::create_directories(folder / "team");
  for (const std::filesystem::path& clone : {watched, added, gone}) {
    git_in(folder, {"clone", "-q", origin.remote().string(), clone.string()});
  }
  // Done after cloning, so the clone knows origin/main locally and looks addable; the failure
  // comes when its remote is asked.
  git_in(gone, {"remote", "set-url", "origin", (dir.path() / "gone.git").string()});
  bb::testing::make_repository(lone);
  bb::testing::commit_file(lone, "a.txt", "a", "first");
  open_form_on(watched);
  QTest::mouseClick(branch_check("origin / main"), Qt::LeftButton, {}, QPoint(10, 10));
  save_with_return();
  ASSERT_TRUE(until([&] { return !host_.form_open && engine_.state().config.monitors.size() == 1; }));

  QTest::mouseClick(named(host_.list, "add_monitor"), Qt::LeftButton);
  // Counted before the folder is chosen, so the comparison below covers the time in which the
  // clones are listed.
  const size_t listings = host_.sent_of("list_branches").size();
  choose_folder(folder);
  // Row numbers start at 0, so clone_3 is the last of the four and its presence means that the
  // list is there.
  ASSERT_TRUE(until([&] { return host_.form.findChild<QCheckBox*>("clone_3") != nullptr; }));
  EXPECT_EQ(host_.sent_of("list_branches").size(), listings) << "the remotes are not asked before adding";
  // Rows in the order of their paths, named below the folder; the status line under each.
  struct Row {
    QString text, status;
    bool enabled;
  };
  // Expected rows. The "&" is doubled because Qt takes a single one in a button's text as the mark
  // of a shortcut key.
  const std::vector<Row> rows{{"alpha · origin/main", "已在监控", false},
                              {"delta · origin/main", "", true},
                              {"gamma", "没有可监控的分支", false},
                              {"team/beta && co · origin/main", "", true}};
  for (size_t i = 0; i < rows.size(); ++i) {
    auto* check = named<QCheckBox>(host_.form, QString("clone_%1").arg(i));
    EXPECT_EQ(check->text(), rows[i].text) << i;
    EXPECT_EQ(check->isEnabled(), rows[i].enabled) << i;
    // The rows that can be added start ticked, the others unticked, so one column serves for both
    // checks.
    EXPECT_EQ(check->isChecked(), rows[i].enabled) << i;
    EXPECT_EQ(named<QLabel>(host_.form, QString("clone_status_%1").arg(i))->text(), rows[i].status) << i;
  }
  EXPECT_FALSE(named<QWidget>(host_.form, "author_search")->isVisible()) << "ignore rules are per repository";
  // The list fits the fields' view, so that it scrolls itself; the buttons stay in the window.
  auto* list = named<QWidget>(host_.form, "branch_checklist");
  auto* fields = named<QScrollArea>(host_.form, "form_scroll")->viewport();
  // The list's bottom edge in viewport coordinates: were it below the viewport, the outer area
  // would have to scroll as well.
  EXPECT_LE(list->mapTo(fields, QPoint(0, list->height())).y(), fields->height());
  auto* save = named(host_.form, "save_form");
  EXPECT_LE(save->mapTo(&host_.window, QPoint(0, save->height())).y(), host_.window.height());

  // By keyboard: Tab from the chooser reaches the first clone that can be ticked, Space toggles.
  // The chooser has gone; the panel has the keyboard again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_.window.findChild<QFileDialog*>() == nullptr; }));
  // Qt reports a focus widget for an active window, so without this the Tab press below would have
  // no target.
  host_.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host_.window));
  named(host_.form, "choose_folder")->setFocus();
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* delta = named<QCheckBox>(host_.form, "clone_1");
  // clone_0 is disabled because it is watched already, so Tab passes over it.
  ASSERT_EQ(QApplication::focusWidget(), delta);
  QTest::keyClick(delta, Qt::Key_Space);
  EXPECT_FALSE(delta->isChecked());
  // Pressed twice in all, which shows that Space works both ways and leaves the row ticked for the
  // save.
  QTest::keyClick(delta, Qt::Key_Space);
  EXPECT_TRUE(delta->isChecked());
  QTest::keyClick(delta, Qt::Key_Tab);
  // clone_2 has no branch to watch and is disabled, so Tab goes from row 1 to row 3.
  ASSERT_EQ(QApplication::focusWidget(), named<QCheckBox>(host_.form, "clone_3"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  // Return starts the save within the key press, so this waits for its result. The form is not
  // expected to close, as one clone fails.
  ASSERT_TRUE(until([&] { return !host_.form.saving(); }));

  // The clone whose remote has gone says why under its row and stays ticked; the rest was added.
  std::set<bb::testing::WatchedPair> expected{{watched.string(), "origin/main"}, {added.string(), "origin/main"}};
  // Read from disk rather than from the engine's memory, so the check covers what a restart would
  // find.
  std::ifstream file(engine_.data_directory() / "state.json");
  std::stringstream saved;
  saved << file.rdbuf();
  auto document = parse_json(saved.str());
  ASSERT_TRUE(document.has_value());
  // The failed clone is missing from the pairs: one failure neither stops the others nor leaves a
  // monitor of its own.
  EXPECT_EQ(bb::testing::watched_pairs(*document), expected);
  EXPECT_TRUE(host_.form_open);
  EXPECT_TRUE(named<QLabel>(host_.form, "form_error")->text().startsWith("1 个仓库未能添加："));
  EXPECT_EQ(named<QLabel>(host_.form, "clone_status_3")->text(), "已添加");
  // A row that was added is locked, so pressing Return again would submit the failed one alone.
  EXPECT_FALSE(named<QCheckBox>(host_.form, "clone_3")->isEnabled());
  EXPECT_FALSE(named<QLabel>(host_.form, "clone_status_1")->text().isEmpty());
  // Still ticked and enabled, so a second try needs no new selection.
  EXPECT_TRUE(delta->isEnabled() && delta->isChecked());
  EXPECT_EQ(QApplication::focusWidget(), delta) << "the keyboard is back on the row to try again";

  // Escape leaves the form.
  QTest::keyClick(delta, Qt::Key_Escape);
  EXPECT_FALSE(host_.form_open);

  // Editing a monitor, a folder of clones is only a folder: its branches are asked for.
  host_.open_form(host_.monitor("m1"));
  host_.form.directory_chosen(qpath(folder));
  // A new monitor got a clone list for this same folder without any request. While editing, the
  // last request sent names the folder itself.
  EXPECT_EQ(host_.sent_of("list_branches").back().value("path").toString(), qpath(folder));
}

}  // namespace
}  // namespace bb::desktop
