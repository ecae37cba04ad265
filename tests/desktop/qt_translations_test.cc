// Qt's own texts in the UI language, switched with it: the real bridge sets the language from the
// engine's renders, and the texts Qt draws (a text field's context menu, the folder chooser's
// buttons) follow.
#include "frontend/desktop/qt_translations.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <memory>

#include "frontend/desktop/form_page.h"
#include "frontend/desktop/panel_window.h"
#include "tests/desktop/desktop_harness.h"

namespace bb::testing {
namespace {

// What Qt itself shows in the monitor form: the search field's context menu and the buttons of
// the folder chooser.
QString qt_texts(desktop::Controller& controller) {
  controller.open_form(QJsonObject());
  QStringList texts;
  auto* search = controller.form_page().findChild<QLineEdit*>("author_search");
  EXPECT_NE(search, nullptr);
  if (search == nullptr) return {};
  std::unique_ptr<QMenu> menu(search->createStandardContextMenu());
  for (const QAction* action : menu->actions()) texts << action->text();
  controller.form_page().choose_directory();
  QFileDialog* dialog = nullptr;
  EXPECT_TRUE(DesktopHarness::wait_for(
      [&] { return (dialog = controller.panel().findChild<QFileDialog*>("folder_chooser")) != nullptr; }));
  if (dialog != nullptr) {
    for (const QPushButton* button : dialog->findChildren<QPushButton*>()) texts << button->text();
    dialog->reject();
  }
  controller.form_page().discard();
  controller.close_form();
  return texts.join(u'|');
}

TEST(QtTranslations, QtsOwnTextsFollowTheUiLanguage) {
  Config config;
  config.language = "de";
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  const auto switch_to = [&](const char* language) {
    controller.send_to_core({{"type", "set_language"}, {"id", language}});
    return DesktopHarness::wait_for([&] {
      return controller.state().value("settings").toObject().value("language").toString() == language;
    });
  };

  const struct {
    const char* language;
    const char* copy;
    const char* cancel;
  } cases[] = {
      {"de", "&Kopieren", "Abbrechen"},
      {"ja", "コピー", "キャンセル"},
      {"zh", "复制", "取消"},
      {"en", "&Copy", "Cancel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_TRUE(switch_to(c.language));
    const QString texts = qt_texts(controller);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.copy))) << texts.toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.cancel))) << texts.toStdString();
  }
}

TEST(QtTranslations, EachLanguageHasItsCatalog) {
  for (const char* language : {"zh", "ko", "ja", "es", "pt", "fr", "de"}) {
    EXPECT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' +
                              desktop::qt_catalog_name(QString::fromLatin1(language)) + ".qm"))
        << language;
  }
}

}  // namespace
}  // namespace bb::testing
