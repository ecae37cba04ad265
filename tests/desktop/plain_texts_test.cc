// Texts that come from repositories (folder names, branches, authors, commit messages) are shown
// as the plain text they are, on every page: no label and no tooltip reads them as markup. A
// subject "<img src=FILE>" must neither show FILE's picture nor make Qt open FILE (a FIFO there
// would block the UI thread for good).
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

#include <gtest/gtest.h>

#include "frontend/desktop/controller.h"
#include "frontend/desktop/list_page.h"
#include "frontend/desktop/panel_window.h"
#include "frontend/desktop/plain_tool_tips.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/git_fixture.h"
#include "tests/support/watched_repository.h"

namespace bb::testing {
namespace {

// Markup that a rich-text reading would swallow, each also in the texts given to git.
const QStringList kMarkup = {"<b>", "<img", "<i>", "&amp;"};

QString described(const QWidget* widget) {
  return QString::fromLatin1(widget->metaObject()->className()) + " '" + widget->objectName() + "'";
}

// What a person reads in a text that Qt shows with automatic format detection.
QString as_read(const QString& shown) {
  if (!Qt::mightBeRichText(shown)) return shown;
  QTextDocument document;
  document.setHtml(shown);
  return document.toPlainText();
}

// Every label that shows markup shows it as text; every tooltip, once shown, reads as the
// widget's tooltip text (or its beginning) with its markup intact and nothing embedded.
QStringList texts_read_as_markup(QWidget* root) {
  QStringList faults;
  // A page may rebuild itself while its tooltips are shown: a walk that met widgets gone since it
  // began is walked again over the new ones.
  for (int walk = 0; walk < 3; ++walk) {
    faults.clear();
    bool vanished = false;
    QList<QPointer<QWidget>> widgets{root};
    for (QWidget* child : root->findChildren<QWidget*>()) widgets.append(child);
    for (QWidget* widget : widgets) {
      if (widget == nullptr) {
        vanished = true;
        continue;
      }
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        if (rich) faults << described(label) + " reads its text as markup: " + label->text().left(80);
      }
      const QString tip = widget->toolTip();
      if (tip.isEmpty()) continue;
      const QPoint centre = widget->rect().center();
      QHelpEvent event(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
      QApplication::sendEvent(widget, &event);
      const QString read = as_read(QToolTip::text());
      QToolTip::hideText();
      QString expected = read;
      if (expected.endsWith(QStringLiteral("…"))) expected.chop(1);
      if (read.contains(QChar::ObjectReplacementCharacter) || !tip.simplified().startsWith(expected.simplified())) {
        faults << described(widget) + " tooltip reads \"" + read.left(120) + "\" for \"" + tip.left(120) + "\"";
      }
    }
    if (!vanished) break;
  }
  return faults;
}

bool contains_markup(QWidget* root) {
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  for (QWidget* widget : widgets) {
    for (const QString& markup : kMarkup) {
      if (widget->toolTip().contains(markup)) return true;
    }
  }
  return false;
}

TEST(PanelTexts, RepositoryTextsWithMarkupArePlainOnEveryPage) {
  WatchedRepository repository(1);
  TempDir pictures;
  const std::string picture = (pictures / "local.png").string();
  write_file(picture, "not really a picture");
  // git keeps "<" and ">" out of names, not "&amp;".
  const CommitAuthor author{"Eve &amp; Co", "eve@example.com"};
  repository.commit("<img src=\"" + picture + "\"> <b>subject</b>\n\n<i>body</i> &amp; more", author);
  repository.push("main");
  repository.push("<b>x");

  Config config;
  for (const char* branch : {"main", "<b>x"}) {
    Monitor monitor = monitor_of(repository, branch == std::string("main") ? "m1" : "m2");
    monitor.name = "<b>demo</b>";
    monitor.branch = branch;
    config.monitors.push_back(monitor);
  }
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  auto commits_shown = [&] {
    for (const QJsonValue& monitor : controller.state().value("monitors").toArray()) {
      if (!monitor.toObject().value("latest_commit").isObject()) return false;
    }
    return true;
  };
  ASSERT_TRUE(harness.wait_for(commits_shown));
  ASSERT_TRUE(harness.wait_for([&] { return controller.panel_visible(); }));
  QWidget* panel = &controller.panel();
  controller.list_page().draw();
  ASSERT_TRUE(contains_markup(panel)) << "the texts reach the list";
  EXPECT_EQ(texts_read_as_markup(panel), QStringList()) << "list page";

  controller.show_monitor("m1");
  ASSERT_TRUE(harness.wait_for([&] {
    const QJsonArray monitors = controller.state().value("monitors").toArray();
    return !monitors.isEmpty() && !monitors[0].toObject().value("repository_history").toArray().isEmpty();
  }));
  controller.list_page().draw();
  EXPECT_EQ(texts_read_as_markup(panel), QStringList()) << "list page, the card's history open";

  controller.open_settings();
  EXPECT_EQ(texts_read_as_markup(panel), QStringList()) << "settings page";
  controller.back_from_settings();

  controller.open_form(controller.monitor("m1"));
  ASSERT_TRUE(harness.wait_for([&] {
    for (QCheckBox* check : panel->findChildren<QCheckBox*>()) {
      if (check->toolTip().contains("<b>x")) return true;
    }
    return false;
  })) << "the form lists the branches";
  EXPECT_EQ(texts_read_as_markup(panel), QStringList()) << "form page";
}

TEST(PanelTexts, ShownToolTipsAreBoundedAndEscapedOnlyWhenNeeded) {
  const QString long_line(3000, u'x');
  QString many_lines;
  for (int i = 0; i < 60; ++i) many_lines += QString("line %1\n").arg(i);
  struct Case {
    const char* name;
    QString text;
    QString read;  // as a person reads the shown tooltip
    bool rich;
  };
  const Case cases[] = {
      {"short plain", "Settings", "Settings", false},
      {"markup on the first line", "<b>x / main\nsubject", "<b>x / main\nsubject", true},
      {"too many lines", many_lines,
       many_lines.section('\n', 0, desktop::kToolTipLines - 1) + "…", false},
      {"one long line", long_line, QString(desktop::kToolTipCharacters, u'x') + "…", true},
      // A flag is two code points and one character: it is kept whole or not at all.
      {"clusters stay whole", QString(desktop::kToolTipCharacters - 1, u'a') + "🇩🇪🇩🇪",
       QString(desktop::kToolTipCharacters - 1, u'a') + "🇩🇪…", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = desktop::shown_tool_tip(c.text);
    EXPECT_EQ(Qt::mightBeRichText(shown), c.rich);
    EXPECT_EQ(as_read(shown), c.read);
  }
}

}  // namespace
}  // namespace bb::testing
