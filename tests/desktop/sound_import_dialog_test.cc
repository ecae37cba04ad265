// The import dialog of the settings page with the real engine: the panel hides while the dialog
// has the focus; once it closes, the panel is back on the settings page and the answer to the
// import (here a refusal) is in view. The dialog's own message stands above the files.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

#include "frontend/desktop/catalog.h"
#include "frontend/desktop/panel_window.h"
#include "frontend/desktop/settings_page.h"
#include "tests/desktop/desktop_harness.h"
#include "tests/support/sound_files.h"
#include "tests/support/temp_dir.h"

namespace bb::testing {
namespace {

QFileDialog* import_dialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "choose_sound_dialog" && widget->isVisible()) return qobject_cast<QFileDialog*>(widget);
  }
  return nullptr;
}

TEST(SoundImportDialog, ARefusedImportIsShownOnTheSettingsPageOnceTheDialogCloses) {
  TempDir sounds;
  const std::filesystem::path too_long = make_tone(sounds / "long.wav", {.rate = 8000, .seconds = 16.0});
  Config config;
  config.language = "en";
  DesktopHarness harness(config);
  desktop::Controller& controller = harness.controller();
  controller.open_settings();
  auto* import_button = controller.settings_page().findChild<QPushButton*>("choose_sound");
  ASSERT_NE(import_button, nullptr);
  import_button->click();
  ASSERT_TRUE(harness.wait_for([] { return import_dialog() != nullptr; }));
  QFileDialog* dialog = import_dialog();
  auto* message = dialog->findChild<QLabel*>("choose_sound_message");
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(message->isVisible());
  EXPECT_EQ(message->text(), BBLL("支持 MP3、WAV、AIFF，不超过 15 秒。声音将复制到应用数据目录，所有监控共用。"));
  EXPECT_FALSE(dialog->nameFilters().join(" ").contains(message->text())) << "the message is not a file type";

  // What the dialog taking the focus does to the panel.
  controller.close_panel();
  // Typed into the file name field, as a person may.
  auto* file_name = dialog->findChild<QLineEdit*>("fileNameEdit");
  ASSERT_NE(file_name, nullptr);
  file_name->setText(QString::fromStdString(too_long.string()));
  static_cast<QDialog*>(dialog)->accept();

  const QString refusal = BBLL("声音时长不能超过 15 秒，仍使用原提示音。");
  QLabel* error = nullptr;
  ASSERT_TRUE(harness.wait_for([&] {
    error = controller.settings_page().findChild<QLabel*>("settings_error");
    return controller.panel_visible() && controller.settings_open() && error != nullptr && error->text() == refusal;
  })) << (error != nullptr ? error->text().toStdString() : "no error label");
  auto* scroll = controller.settings_page().findChild<QScrollArea*>("settings_scroll");
  ASSERT_NE(scroll, nullptr);
  const QRect in_viewport(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(in_viewport))
      << "error at " << in_viewport.y() << "-" << in_viewport.bottom() << ", viewport height "
      << scroll->viewport()->height();
}

}  // namespace
}  // namespace bb::testing
