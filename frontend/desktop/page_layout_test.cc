// Real geometry of the pages in every UI language: at 420 wide no text is cut off and no two texts
// overlap, for the list (collapsed and expanded cards with badges, status and history, the empty
// state, the error line) and the form (branch list, authors, error line).
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStringList>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/list_helpers.h"
#include "frontend/desktop/monitor_card.h"
#include "frontend/desktop/page_test_host.h"

namespace bb::desktop {
namespace {

using testing::PageHost;
using testing::read_json_file;

// Codes passed to set_language one after another. A language that is not in this array goes
// through no layout check.
const char* const kLanguages[] = {"zh", "en", "ko", "ja", "es", "pt", "fr", "de"};

// The part of `widget` that can be seen: its rectangle clipped by every ancestor up to `page`,
// in page coordinates.
QRect visible_rect(const QWidget* widget, const QWidget* page) {
  // Starts with the whole widget, unclipped, in page coordinates.
  QRect rect(widget->mapTo(page, QPoint(0, 0)), widget->size());
  for (const QWidget* ancestor = widget->parentWidget(); ancestor != nullptr && ancestor != page;
       ancestor = ancestor->parentWidget()) {
    // Intersects with the ancestor's rectangle: a label 100 high at y = 350 inside a viewport 400
    // high keeps 50 rows. One scrolled out altogether ends up empty, which texts_on takes as not
    // shown. The walk stops before `page`, so the page's own edges do not clip.
    rect &= QRect(ancestor->mapTo(page, QPoint(0, 0)), ancestor->size());
  }
  return rect;
}

// One measured text. The widget is borrowed from the page, so a list of these is good until the
// page is drawn again; check_page uses it up at once.
struct Text {
  const QWidget* widget;
  QString text;
  QRect ink;  // where the text is drawn, in page coordinates
};

// Every text the page shows with where it is drawn; records a failure for each one that does not
// fit its widget.
std::vector<Text> texts_on(const QWidget& page, const QString& where) {
  std::vector<Text> texts;
  for (const QWidget* widget : page.findChildren<QWidget*>()) {
    // Asks for visibility relative to the page, so the page's own window state does not matter.
    // Text scrolled out of view is skipped for the fit checks too.
    if (!widget->isVisibleTo(&page) || visible_rect(widget, &page).isEmpty()) continue;
    const QFontMetrics metrics(widget->font());
    const QRect own = widget->rect();
    const QString context = where.toStdString().c_str() + QStringLiteral(" ") + widget->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
      if (label->text().isEmpty()) continue;
      int flags = static_cast<int>(label->alignment());
      // The measurement has to wrap in the same way as the label does, or the height computed
      // below would belong to other line breaks.
      if (dynamic_cast<const CharacterWrapLabel*>(label) != nullptr) {
        flags |= Qt::TextWrapAnywhere;
      } else if (label->wordWrap()) {
        flags |= Qt::TextWordWrap;
      }
      // Width is held to the label's and height left practically open, so the result tells how
      // tall the wrapped text wants to be. Three lines of 16 pixels need 48 and fail in a label 32
      // high.
      const QRect needed = metrics.boundingRect(QRect(0, 0, own.width(), 100000), flags, label->text());
      const bool single_line = dynamic_cast<const SingleLineLabel*>(label) != nullptr || !label->wordWrap();
      // Names, summaries and authors come from the repository and end in "…" by design.
      static const QStringList user_texts{"repository_name", "latest_summary", "commit_author"};
      // The width check is for text that cannot wrap; wrapped text shows a shortage in its height
      // instead. The exempt names still go through the height check below.
      if (single_line && !user_texts.contains(label->objectName())) {
        EXPECT_LE(metrics.horizontalAdvance(label->text()), own.width())
            << context.toStdString() << " cut off: " << label->text().toStdString();
      }
      EXPECT_LE(needed.height(), own.height())
          << context.toStdString() << " cut off below: " << label->text().toStdString();
      // Clipping to the label first keeps a text that is wider than its label from counting as ink
      // over its neighbour. The move to page coordinates comes after it, since visible_rect
      // answers in those.
      QRect ink = metrics.boundingRect(own, flags, label->text()) & own;
      ink.translate(widget->mapTo(&page, QPoint(0, 0)));
      texts.push_back({widget, label->text(), ink & visible_rect(widget, &page)});
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      if (button->text().isEmpty()) continue;
      // Room required beyond the text's own width: a text of 100 pixels needs a check box of at
      // least 124, or another button of at least 108.
      const int indicator = qobject_cast<const QCheckBox*>(button) != nullptr ? 24 : 8;
      EXPECT_LE(metrics.horizontalAdvance(button->text()) + indicator, own.width())
          << context.toStdString() << " cut off: " << button->text().toStdString();
      // A button counts with its whole visible area rather than its ink, so a label that runs into
      // the button's padding is an overlap as well.
      texts.push_back({widget, button->text(), visible_rect(widget, &page)});
    }
  }
  return texts;
}

void expect_no_overlap(const std::vector<Text>& texts, const QString& where) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      // A text inside another text's widget shares its area by construction, so such pairs are
      // left out.
      if (texts[i].widget->isAncestorOf(texts[j].widget) || texts[j].widget->isAncestorOf(texts[i].widget)) continue;
      EXPECT_FALSE(texts[i].ink.intersects(texts[j].ink))
          << where.toStdString() << ": \"" << texts[i].text.toStdString() << "\" overlaps \""
          << texts[j].text.toStdString() << "\"";
    }
  }
}

void check_page(const QWidget& page, const QString& where) {
  expect_no_overlap(texts_on(page, where), where);
}

QJsonObject short_commit(const QString& message, const QJsonArray& branches = {}) {
  return QJsonObject{{"id", "865c97d1f7d31e8e31d787f9b07d66daf563ce69"}, {"author", "Ada"},
                     {"email", "ada@example.com"}, {"timestamp", 1700000000},
                     {"date", "2024-05-01 09:30:00 +0800"}, {"message", message},
                     {"web_url", "https://github.com/o/r/commit/865c97d1f7d31e8e31d787f9b07d66daf563ce69"},
                     {"branches", branches}};
}

// Two repositories: one paused with a status on both branches, one expanded while loading.
QJsonObject busy_view() {
  QJsonObject view = read_json_file("two_branches_view.json");
  QJsonArray monitors = view.value("monitors").toArray();
  QJsonObject first = monitors[0].toObject();
  QJsonObject second = monitors[1].toObject();
  // QJsonObject has value semantics: these edits change the two copies and reach the view when the
  // array is rebuilt below.
  for (QJsonObject* m : {&first, &second}) {
    m->insert("name", "a-repository-name-long-enough-to-reach-the-pin-button");
    m->insert("paused", true);
    m->insert("status", "远端历史已改写，已重新建立基线");
    m->insert("latest_commit", short_commit("A summary long enough to run under the badge at the end of its line"));
  }
  // Copied after the edits above, so it keeps the long summary, while name, status and pause state
  // are set anew. The different path is what makes it a second repository.
  QJsonObject third = first;
  third.insert("id", "m3");
  third.insert("path", "/elsewhere/lib");
  third.insert("name", "lib");
  third.insert("paused", false);
  third.insert("status", "");
  third.insert("loading", true);
  const QJsonArray branches{QJsonObject{{"remote", "origin"}, {"branch", "main"}},
                            QJsonObject{{"remote", "origin"}, {"branch", "dev"}}};
  third.insert("repository_history",
               QJsonArray{short_commit("Fix\n\nBody", branches), short_commit("Add", branches)});
  view.insert("monitors", QJsonArray{first, second, third});
  view.insert("error", "找不到可用的 Git，请安装 Git 后重新打开应用。");
  return view;
}

TEST(PageLayout, NoTextIsCutOffOrOverlapsInAnyLanguage) {
  for (const char* language : kLanguages) {
    PageHost host;
    // Has to follow the host: the PageHost constructor sets the language to "zh" through
    // ensure_application, and in the reverse order all passes would measure Chinese.
    set_language(language);
    const QString where = QString::fromLatin1(language);
    QJsonObject view = busy_view();
    host.render(view);
    check_page(host.list, where + " list");
    host.list.show_monitor("m3");
    host.list.draw();
    check_page(host.list, where + " list expanded");

    // The error text stays in the view, so the empty state is measured together with the error
    // line.
    view.insert("monitors", QJsonArray());
    host.render(view);
    check_page(host.list, where + " empty list");

    host.open_form(QJsonObject());
    check_page(host.form, where + " form");
    host.form.directory_chosen("/tmp/vmrec/clone");
    QJsonObject answer = read_json_file("branches_answer.json");
    // An answer has to carry the token and path the form holds at that moment to count as the
    // reply to its request.
    answer.insert("token", host.form.branch_token());
    answer.insert("path", host.form.form_path());
    host.form.branches_result(answer);
    // Choosing the folder again begins another request, so the token is read anew before the
    // failing answer is built.
    host.form.directory_chosen("/tmp/vmrec/clone");
    answer.insert("token", host.form.branch_token());
    answer.insert("branches", QJsonArray());
    answer.insert("error", "SSH 主机密钥验证失败，请检查已授权 SSH 目录中的 known_hosts");
    host.form.branches_result(answer);
    check_page(host.form, where + " form with error");
  }
}

TEST(PageLayout, ChipsOfACommitOnTenBranchesStayWithinTheCard) {
  PageHost host;
  QJsonArray ten;
  for (int i = 0; i < 10; ++i) {
    ten.append(QJsonObject{{"remote", "origin"}, {"branch", QString("feature/long-branch-name-%1").arg(i)}});
  }
  QJsonObject view = read_json_file("two_branches_view.json");
  QJsonArray monitors = view.value("monitors").toArray();
  QJsonObject first = monitors[0].toObject();
  first.insert("repository_history", QJsonArray{short_commit("Merge", ten)});
  monitors[0] = first;
  view.insert("monitors", monitors);
  host.render(view);
  host.list.show_monitor("m1");
  host.list.draw();
  MonitorCard* card = host.list.cards().value(0);
  ASSERT_NE(card, nullptr);
  const QList<QLabel*> chips = card->findChildren<QLabel*>("repository_branch");
  ASSERT_EQ(chips.size(), 10);
  for (const QLabel* chip : chips) {
    // visible_rect does not clip by the card itself, so a chip that sticks out of the card is
    // caught here. One cut by a widget in between would pass, which is why the next line compares
    // sizes.
    EXPECT_TRUE(card->rect().contains(visible_rect(chip, card))) << chip->text().toStdString();
    EXPECT_EQ(visible_rect(chip, card).size(), chip->size()) << "not clipped: " << chip->text().toStdString();
  }
  check_page(host.list, "chips");
}

}  // namespace
}  // namespace bb::desktop
